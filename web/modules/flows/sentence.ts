// A listener told in plain words: "When a deal is updated", then its first
// steps along the flow. The list, the editor, the run view and the wizard all
// show this same sentence.
import { useI18n } from 'vue-i18n'
import { isObject, type Config } from './flowDocument'

export interface SentenceSegment {
  kind: 'trigger' | 'step' | 'more' | 'empty'
  verb: string
  text: string
}

export interface SentenceTexts {
  t: (key: string, values?: Record<string, unknown>) => string
  te: (key: string) => boolean
}

interface NodeLike {
  id?: unknown
  type?: unknown
  label?: unknown
  config?: unknown
}

interface ListenerLike {
  trigger_type?: unknown
  trigger_config?: unknown
  flow_schema?: unknown
}

const K = 'ext_agent_listeners.'
const CUT = 48

/** At most `max` characters, the last one "…" when the text was longer. */
export function cut(text: string, max = CUT): string {
  return text.length > max ? `${text.slice(0, max - 1)}…` : text
}

const spaced = (text: string) => text.replace(/[_.-]+/g, ' ').trim()

/** A value as words: no braces, no well-known prefixes, dots and underscores as spaces. */
export function valueWords(value: unknown): string {
  if (value === undefined || value === null) return ''
  return String(value)
    .replace(/\{\{|\}\}/g, '')
    .trim()
    .replace(/^(trigger_data|previous_output|trigger|output)\./, '')
    .replace(/[._]+/g, ' ')
    .trim()
}

const str = (value: unknown): string => (typeof value === 'string' ? value : '')

function flowNodes(flow: unknown): { nodes: NodeLike[]; edges: Config[] } {
  let doc = flow
  if (typeof doc === 'string') {
    try {
      doc = JSON.parse(doc)
    } catch {
      doc = null
    }
  }
  if (!isObject(doc)) return { nodes: [], edges: [] }
  return {
    nodes: (Array.isArray(doc.nodes) ? doc.nodes : []).filter(isObject),
    edges: (Array.isArray(doc.edges) ? doc.edges : []).filter(isObject),
  }
}

/** Whole units for a delay, rounded: "90" seconds reads "2m". */
export function roundedDelay(seconds: number): string {
  if (!(seconds > 0)) return '0s'
  if (seconds < 60) return `${Math.round(seconds)}s`
  if (seconds < 3600) return `${Math.round(seconds / 60)}m`
  if (seconds < 86400) return `${Math.round(seconds / 3600)}h`
  return `${Math.round(seconds / 86400)}d`
}

/** Whole units for a delay, cut down: what a step card shows ("90" seconds is "1m"). */
export function flooredDelay(seconds: number): string {
  if (!(seconds > 0)) return '0s'
  if (seconds < 60) return `${Math.floor(seconds)}s`
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`
  return `${Math.floor(seconds / 3600)}h`
}

export function makeSentence({ t, te }: SentenceTexts) {
  const msg = (key: string, values?: Record<string, unknown>) => t(K + key, values ?? {})
  const known = (key: string) => te(K + key)

  function triggerText(type: unknown, config: unknown): string {
    const c = isObject(config) ? config : {}
    switch (type) {
      case 'entity_event': {
        const entity = spaced(str(c.entity_type)) || msg('sentence_record')
        const events = Array.isArray(c.events) && c.events.length > 0 ? c.events.map(String) : ['created']
        const words = events.map((e) => (/^\w+$/.test(e) && known(`sentence_event_${e}`) ? msg(`sentence_event_${e}`) : e))
        return cut(msg('sentence_trigger_entity', { entity, event: words.join(` ${msg('sentence_or')} `) }))
      }
      case 'schedule': {
        const frequency = str(c.frequency)
        return /^\w+$/.test(frequency) && known(`sentence_trigger_schedule_${frequency}`)
          ? msg(`sentence_trigger_schedule_${frequency}`)
          : msg('sentence_trigger_schedule')
      }
      case 'email_received': {
        const subject = str(c.subject_contains).trim()
        return subject ? msg('sentence_trigger_email_about', { subject: cut(subject, 24) }) : msg('sentence_trigger_email')
      }
      case 'webhook':
        return msg('sentence_trigger_webhook')
      case 'api_route':
        return msg('sentence_trigger_api_route')
      default:
        return msg('sentence_trigger_manual')
    }
  }

  function delayText(c: Config): string {
    const seconds = Number(c.delay_seconds)
    if (c.delay_seconds !== undefined && c.delay_seconds !== null && c.delay_seconds !== '' && Number.isFinite(seconds)) {
      return roundedDelay(seconds)
    }
    const unit = str(c.unit) || 'seconds'
    const amount = c.amount ?? 1
    return /^\w+$/.test(unit) && known(`delay_unit_${unit}`) ? `${amount} ${msg(`delay_unit_${unit}`)}` : `${amount} ${unit}`
  }

  function stepSegment(node: NodeLike): SentenceSegment {
    const type = str(node.type)
    const c = isObject(node.config) ? node.config : {}
    const label = str(node.label)
    const custom = label !== '' && label !== type ? label : ''
    const step = (verb: string, text: string): SentenceSegment => ({ kind: 'step', verb, text: cut(text) })
    switch (type) {
      case 'action': {
        const named = str(c.tool_name) || str(c.task_name) || str(c.team_name)
        return step(msg('verb_do'), custom || spaced(named) || msg('sentence_run_a_step'))
      }
      case 'condition': {
        const op = str(c.operator)
        const opText = op === '' ? '=' : /^\w+$/.test(op) && known(`operator_${op}`) ? msg(`operator_${op}`) : op
        const parts = [valueWords(c.left) || msg('sentence_the_value'), opText]
        const right = valueWords(c.right)
        if (right) parts.push(right)
        return step(msg('verb_if'), parts.join(' '))
      }
      case 'ai_step':
        return step(msg('verb_ask_ai'), str(c.prompt).trim() || label || type)
      case 'delay':
        return step(msg('verb_wait'), delayText(c))
      case 'loop':
        return step(msg('verb_for_each'), str(c.item_variable) || str(c.source) || msg('sentence_item'))
      case 'notify':
        return { kind: 'step', verb: msg('verb_notify'), text: cut(valueWords(c.recipient) || msg('sentence_someone'), 32) }
      case 'transform':
        return step('', msg('sentence_reshape'))
      case 'webhook_out':
        return step('', msg('sentence_send_out'))
      default:
        return step('', label || type)
    }
  }

  /** The trigger's segment, the first `maxSteps` steps along the flow, and how many more there are. */
  function sentenceSegments(listener: ListenerLike | null | undefined, { maxSteps = 4 }: { maxSteps?: number } = {}): SentenceSegment[] {
    const { nodes, edges } = flowNodes(listener?.flow_schema)
    const trigger = nodes.find((n) => n.type === 'trigger')
    const nodeConfig = isObject(trigger?.config) ? trigger.config : {}
    const values = isObject(listener?.trigger_config)
      ? listener.trigger_config
      : isObject(nodeConfig.trigger_config)
        ? nodeConfig.trigger_config
        : nodeConfig
    const type = str(listener?.trigger_type) || str(nodeConfig.trigger_type) || 'manual'
    const segments: SentenceSegment[] = [{ kind: 'trigger', verb: '', text: triggerText(type, values) }]

    const byId = new Map(nodes.map((n) => [String(n.id), n]))
    const path: NodeLike[] = []
    if (trigger) {
      const seen = new Set([String(trigger.id)])
      let at = String(trigger.id)
      for (;;) {
        const edge = edges.find((e) => String(e.from ?? e.source) === at)
        const next = edge ? String(edge.to ?? edge.target) : null
        if (next === null || seen.has(next) || !byId.has(next)) break
        seen.add(next)
        path.push(byId.get(next)!)
        at = next
      }
    }
    const steps = path.length > 0 ? path : nodes.filter((n) => n.type !== 'trigger')
    if (steps.length === 0) return [...segments, { kind: 'empty', verb: '', text: msg('sentence_no_steps') }]
    segments.push(...steps.slice(0, maxSteps).map(stepSegment))
    if (steps.length > maxSteps) segments.push({ kind: 'more', verb: '', text: msg('sentence_more', { count: steps.length - maxSteps }) })
    return segments
  }

  return { sentenceSegments, triggerText, stepSegment }
}

export function useListenerSentence() {
  const { t, te } = useI18n()
  return makeSentence({ t: (key, values) => t(key, values ?? {}), te: (key) => te(key) })
}

/**
 * A prompt shown in at most `max` characters: never cut inside a
 * placeholder, and back to a word break when one is near the end.
 */
export function cutPrompt(text: string, max = 90): string {
  if (text.length <= max) return text
  let head = text.slice(0, max)
  const open = head.lastIndexOf('{{')
  if (open >= 0 && head.indexOf('}}', open) < 0) head = head.slice(0, open)
  const space = head.lastIndexOf(' ')
  if (space > 0 && space >= head.length - 20) head = head.slice(0, space)
  return `${head.trimEnd()}…`
}
