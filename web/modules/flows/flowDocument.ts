// The flow of a listener as the page reads, writes and checks it. Stored
// flows come from several writers (the editor, the AI designer, other
// modules), so reading is forgiving and writing is strict: what the page
// writes always reads back the same.

export type Config = Record<string, unknown>

export interface FlowNode {
  id: string
  type: string
  label: string
  position: { x: number; y: number }
  config: Config
}

export interface FlowEdge {
  id: string
  from: string
  to: string
  sourceHandle?: string
  label?: string
}

export interface FlowDocument {
  version: string
  variables: Config
  nodes: FlowNode[]
  edges: FlowEdge[]
}

/** What a flow is read from: the listener's trigger fields and its stored flow. */
export interface FlowSource {
  trigger_type?: unknown
  trigger_config?: unknown
  flow_schema?: unknown
}

export const FLOW_VERSION = '1.0'

export const STEP_TYPES = ['action', 'condition', 'ai_step', 'transform', 'delay', 'loop', 'notify', 'webhook_out'] as const
export type StepType = (typeof STEP_TYPES)[number]

export const DEFAULT_LABELS: Record<string, string> = {
  trigger: 'Trigger',
  action: 'Action',
  condition: 'Condition',
  ai_step: 'AI Step',
  transform: 'Transform',
  delay: 'Delay',
  loop: 'Loop',
  notify: 'Notify',
  webhook_out: 'Webhook Out',
}

export const TRIGGER_TYPES = ['manual', 'webhook', 'entity_event', 'schedule', 'email_received', 'api_route'] as const

export const TRIGGER_KEYS = [
  'entity_type',
  'events',
  'frequency',
  'cron',
  'route_pattern',
  'method_filter',
  'from_pattern',
  'subject_contains',
] as const

export const TRIGGER_DEFAULTS: Readonly<Record<(typeof TRIGGER_KEYS)[number], string | readonly string[]>> = Object.freeze({
  entity_type: 'contact',
  events: Object.freeze(['created']),
  frequency: 'every_hour',
  cron: '',
  route_pattern: '',
  method_filter: 'ALL',
  from_pattern: '',
  subject_contains: '',
})

export const FIRST_TRIGGER_ID = 'trigger_1'
const START = { x: 250, y: 50 }
const READ_SPACING = 130

export const isObject = (value: unknown): value is Config => typeof value === 'object' && value !== null && !Array.isArray(value)

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined)

const idOf = (value: unknown): string | undefined => (typeof value === 'number' && Number.isFinite(value) ? String(value) : text(value))

// Flows are JSON; a JSON copy also takes reactive proxies, which structuredClone refuses.
const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value)

/** The flow inside a listener field: an object, or JSON text of one. */
function flowOf(value: unknown): Config | null {
  if (typeof value === 'string') {
    try {
      return flowOf(JSON.parse(value))
    } catch {
      return null
    }
  }
  return isObject(value) ? value : null
}

/** The listener's trigger: its type (else "manual") and a copy of its config (else empty). */
export function triggerValues(source: FlowSource): { trigger_type: string; trigger_config: Config } {
  return {
    trigger_type: text(source.trigger_type) ?? 'manual',
    trigger_config: isObject(source.trigger_config) ? copy(source.trigger_config) : {},
  }
}

/** All eight trigger keys: the stored values over the defaults. */
export function fullTriggerConfig(stored: unknown): Config {
  const own = isObject(stored) ? stored : {}
  return Object.fromEntries(
    TRIGGER_KEYS.map((key) => {
      const value = own[key] ?? TRIGGER_DEFAULTS[key]
      return [key, Array.isArray(value) ? [...value] : value]
    }),
  )
}

/** The label a node gets when it has none of its own. */
export const defaultLabel = (type: string): string => DEFAULT_LABELS[type] ?? type

/**
 * The flow of a listener as the editor and the views hold it. `flow` defaults
 * to the listener's own; a flow just designed by the server is passed in.
 */
export function readFlow(source: FlowSource, flow: unknown = source.flow_schema): FlowDocument {
  const stored = flowOf(flow) ?? {}
  const trigger = triggerValues(source)
  const variables = isObject(stored.variables) ? stored.variables : {}
  const rawNodes = Array.isArray(stored.nodes) ? stored.nodes : []
  if (rawNodes.length === 0) {
    return {
      version: FLOW_VERSION,
      variables,
      nodes: [{ id: FIRST_TRIGGER_ID, type: 'trigger', label: DEFAULT_LABELS.trigger, position: { ...START }, config: { ...trigger } }],
      edges: [],
    }
  }

  const nodes: FlowNode[] = []
  const seen = new Map<string, number>()
  rawNodes.forEach((raw: unknown, index: number) => {
    if (!isObject(raw)) return
    let id = idOf(raw.id)
    const type = text(raw.type)
    if (id === undefined || type === undefined) return
    // A repeated id would make edges ambiguous; they keep the first node.
    const repeats = seen.get(id) ?? 0
    seen.set(id, repeats + 1)
    if (repeats > 0) id = `${id}_dup${repeats}`
    const at = isObject(raw.position) ? raw.position : null
    const placed = at && finite(at.x) && finite(at.y) && !(at.x === 0 && at.y === 0)
    const position = placed ? { x: at.x as number, y: at.y as number } : { x: START.x, y: START.y + READ_SPACING * index }
    const config = isObject(raw.config) ? copy(raw.config) : {}
    nodes.push({
      id,
      type,
      label: text(raw.label) ?? defaultLabel(type),
      position,
      config: type === 'trigger' ? { ...config, ...copy(trigger) } : config,
    })
  })

  const ids = new Set(nodes.map((n) => n.id))
  const edgeIds = new Map<string, number>()
  const edges: FlowEdge[] = []
  const rawEdges = Array.isArray(stored.edges) ? stored.edges : []
  rawEdges.forEach((raw: unknown) => {
    if (!isObject(raw)) return
    const from = idOf(raw.from) ?? idOf(raw.source)
    const to = idOf(raw.to) ?? idOf(raw.target)
    if (from === undefined || to === undefined || !ids.has(from) || !ids.has(to)) return
    let id = idOf(raw.id) ?? `e_${from}_${to}`
    const repeats = edgeIds.get(id) ?? 0
    edgeIds.set(id, repeats + 1)
    if (repeats > 0) id = `${id}_dup${repeats}`
    const edge: FlowEdge = { id, from, to }
    const handle = text(raw.sourceHandle)
    const label = text(raw.label)
    if (handle !== undefined) edge.sourceHandle = handle
    if (label !== undefined) edge.label = label
    edges.push(edge)
  })
  return { version: FLOW_VERSION, variables, nodes, edges }
}

/** An edge as the canvas holds it: `source`/`target` are accepted beside `from`/`to`. */
export type EdgeInput = Partial<FlowEdge> & { source?: string; target?: string; sourceHandle?: string | null; label?: string | null }

export interface FlowInput {
  variables?: unknown
  nodes: Array<Partial<FlowNode> & { id: string; type: string }>
  edges: EdgeInput[]
}

/** The document the page stores: canonical keys only, edges between existing nodes only. */
export function writeFlow(flow: FlowInput): FlowDocument {
  const nodes: FlowNode[] = flow.nodes.map((node) => ({
    id: node.id,
    type: node.type,
    label: text(node.label) ?? node.type,
    position: { x: Number(node.position?.x ?? START.x), y: Number(node.position?.y ?? START.y) },
    config: isObject(node.config) ? node.config : {},
  }))
  const ids = new Set(nodes.map((n) => n.id))
  const edges: FlowEdge[] = []
  for (const raw of flow.edges) {
    const from = raw.from ?? raw.source
    const to = raw.to ?? raw.target
    if (from === undefined || to === undefined || !ids.has(from) || !ids.has(to)) continue
    const edge: FlowEdge = { id: text(raw.id) ?? `e_${from}_${to}`, from, to }
    const handle = text(raw.sourceHandle)
    const label = text(raw.label)
    if (handle !== undefined) edge.sourceHandle = handle
    if (label !== undefined) edge.label = label
    edges.push(edge)
  }
  return { version: FLOW_VERSION, variables: isObject(flow.variables) ? flow.variables : {}, nodes, edges }
}

/**
 * The id of a new step: its type and a number above every number already
 * used with that prefix, so a step added later never takes a stored id.
 */
export function nextStepId(nodes: ReadonlyArray<{ id: string }>, type: string): string {
  const pattern = new RegExp(`^${type.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}_(\\d+)$`)
  const highest = nodes.reduce((max, node) => {
    const m = pattern.exec(node.id)
    return m ? Math.max(max, Number(m[1])) : max
  }, 100)
  return `${type}_${highest + 1}`
}

/** Defaults set when an action's type is chosen, over what the config already has. */
export function chooseActionType(config: Config, actionType: string): Config {
  const next: Config = { ...config, action_type: actionType }
  if (actionType === 'browser_session') {
    if (!Array.isArray(next.session_tools) || next.session_tools.length === 0)
      next.session_tools = ['web_search', 'web_read', 'create_document']
    if (next.poll_seconds === undefined || next.poll_seconds === null) next.poll_seconds = 15
    if (next.max_wait_seconds === undefined || next.max_wait_seconds === null) next.max_wait_seconds = 900
  }
  return next
}

/** Name and value rows as an object; a row lacking either part is not kept. */
export function rowsToObject(rows: ReadonlyArray<readonly [string, string]> | Record<string, string>): Record<string, string> {
  const entries = Array.isArray(rows) ? rows : Object.entries(rows)
  return Object.fromEntries(entries.filter(([name, value]) => name.trim() !== '' && value.trim() !== ''))
}

// ---------------------------------------------------------------------------
// Checking a flow

export type IssueLevel = 'error' | 'warning' | 'problem'

export interface FlowIssue {
  level: IssueLevel
  code: string
  path: string
  message: string
  /** What a problem's text fills in: the step's label and, for a branch, the missing one. */
  params?: { label: string; missing?: string }
}

const OPERATORS = ['==', '!=', '>', '<', '>=', '<=', 'contains', 'starts_with', 'ends_with', 'in', 'exists', 'is_empty']
const ACTION_TYPES = ['tool', 'run_task', 'send_to_team', 'browser_session']
const SESSION_TOOLS = ['web_search', 'web_read', 'create_document', 'send_email', 'create_task', 'browser_drive']
const CHANNELS = ['broadcast', 'email', 'sms', 'whatsapp']
const FREQUENCIES = ['every_minute', 'every_5_minutes', 'every_15_minutes', 'every_30_minutes', 'every_hour', 'daily', 'weekly', 'cron']
const EVENTS = ['created', 'updated', 'deleted']
const METHOD_FILTERS = ['ALL', 'POST', 'PUT', 'DELETE']

const intIn = (value: unknown, min: number, max: number) => Number.isInteger(value) && (value as number) >= min && (value as number) <= max

function isHttpUrl(value: unknown): boolean {
  if (typeof value !== 'string') return false
  try {
    const url = new URL(value)
    return url.protocol === 'https:' || url.protocol === 'http:'
  } catch {
    return false
  }
}

/** Text fields (at any depth) where a "{{" is never closed. */
function unclosedPlaceholders(value: unknown, path: string, out: string[]): void {
  if (typeof value === 'string') {
    let at = value.indexOf('{{')
    while (at >= 0) {
      const close = value.indexOf('}}', at + 2)
      if (close < 0) {
        out.push(path)
        return
      }
      at = value.indexOf('{{', close + 2)
    }
  } else if (Array.isArray(value)) value.forEach((v, i) => unclosedPlaceholders(v, `${path}[${i}]`, out))
  else if (isObject(value)) for (const [k, v] of Object.entries(value)) unclosedPlaceholders(v, `${path}.${k}`, out)
}

/** Values outside what each step type allows. */
function rangeWarnings(type: string, config: Config): string[] {
  const bad: string[] = []
  const check = (ok: boolean, field: string) => {
    if (!ok) bad.push(field)
  }
  const has = (field: string) => config[field] !== undefined && config[field] !== null && config[field] !== ''
  switch (type) {
    case 'action':
      if (has('action_type')) check(ACTION_TYPES.includes(config.action_type as string), 'action_type')
      if (has('tool_args')) check(isObject(config.tool_args), 'tool_args')
      if (has('session_tools'))
        check(
          Array.isArray(config.session_tools) && config.session_tools.every((t) => SESSION_TOOLS.includes(t as string)),
          'session_tools',
        )
      if (has('poll_seconds')) check(intIn(config.poll_seconds, 5, 120), 'poll_seconds')
      if (has('max_wait_seconds')) check(intIn(config.max_wait_seconds, 30, 3600), 'max_wait_seconds')
      break
    case 'condition':
      if (has('operator')) check(OPERATORS.includes(config.operator as string), 'operator')
      break
    case 'ai_step':
      if (has('max_iterations')) check(intIn(config.max_iterations, 1, 5), 'max_iterations')
      break
    case 'transform':
      if (has('mappings')) check(isObject(config.mappings), 'mappings')
      break
    case 'delay':
      if (has('delay_seconds')) check(Number.isInteger(config.delay_seconds) && (config.delay_seconds as number) > 0, 'delay_seconds')
      break
    case 'notify':
      if (has('channel')) check(CHANNELS.includes(config.channel as string), 'channel')
      if (has('format')) check(config.format === 'text' || config.format === 'html', 'format')
      break
    case 'webhook_out':
      if (has('method')) check(['POST', 'PUT', 'PATCH'].includes(config.method as string), 'method')
      if (has('url')) check(isHttpUrl(config.url), 'url')
      for (const field of ['body', 'headers']) if (has(field)) check(isObject(config[field]), field)
      break
  }
  return bad
}

function triggerWarnings(config: Config, at: string, issues: FlowIssue[]): void {
  const warn = (code: string, path: string, message: string) => issues.push({ level: 'warning', code, path, message })
  const type = config.trigger_type
  if (type !== undefined && !(TRIGGER_TYPES as readonly unknown[]).includes(type))
    warn('unknown_trigger_type', `${at}.trigger_type`, `Unknown trigger type ${JSON.stringify(type)}`)
  if (!isObject(config.trigger_config)) {
    if (TRIGGER_KEYS.some((key) => key in config)) warn('flat_trigger_config', `${at}`, 'Trigger settings sit directly in the config')
    return
  }
  const tc = config.trigger_config
  if (TRIGGER_KEYS.some((key) => !(key in tc)))
    warn('short_trigger_config', `${at}.trigger_config`, 'Trigger config lacks some of its keys')
  const bad: string[] = []
  if (tc.frequency !== undefined && !FREQUENCIES.includes(tc.frequency as string)) bad.push('frequency')
  if (tc.events !== undefined && !(Array.isArray(tc.events) && tc.events.every((e) => EVENTS.includes(e as string)))) bad.push('events')
  if (tc.method_filter !== undefined && !METHOD_FILTERS.includes(tc.method_filter as string)) bad.push('method_filter')
  for (const field of bad) warn('out_of_range', `${at}.trigger_config.${field}`, `Value of ${field} is not allowed`)
}

const blank = (value: unknown) => typeof value !== 'string' || value.trim() === ''

/**
 * Checks a flow. Errors never appear in a document the page writes
 * ("written" mode holds it to the canonical form); warnings are what other
 * writers leave in stored flows; problems are what the user must fix before
 * the flow can run.
 */
export function validateFlow(doc: unknown, { mode = 'stored' }: { mode?: 'written' | 'stored' } = {}): FlowIssue[] {
  const issues: FlowIssue[] = []
  const written = mode === 'written'
  const error = (code: string, path: string, message: string) => issues.push({ level: 'error', code, path, message })
  const warn = (code: string, path: string, message: string) => issues.push({ level: 'warning', code, path, message })

  if (!isObject(doc)) {
    error('not_object', '', 'The flow is not an object')
    return issues
  }
  if (written && doc.version !== FLOW_VERSION) error('version', 'version', `Version must be "${FLOW_VERSION}"`)
  if ((written || doc.variables !== undefined) && !isObject(doc.variables)) error('variables', 'variables', 'Variables must be an object')
  for (const list of ['nodes', 'edges']) {
    if ((written || doc[list] !== undefined) && !Array.isArray(doc[list])) error('not_list', list, `${list} must be a list`)
  }
  const nodes = Array.isArray(doc.nodes) ? doc.nodes : []
  const edges = Array.isArray(doc.edges) ? doc.edges : []

  const nodeIds = new Set<string>()
  const byId = new Map<string, Config>()
  nodes.forEach((node: unknown, i: number) => {
    const at = `nodes[${i}]`
    if (!isObject(node)) return error('node_shape', at, 'A node must be an object')
    const id = written ? text(node.id) : idOf(node.id)
    if (id === undefined) error('node_id', `${at}.id`, 'A node needs an id')
    else if (nodeIds.has(id)) error('duplicate_node', `${at}.id`, `Node id ${JSON.stringify(id)} is used twice`)
    else {
      nodeIds.add(id)
      byId.set(id, node)
    }
    if (typeof node.type !== 'string' || node.type === '') error('node_type', `${at}.type`, 'A node needs a type')
    if (written || node.label !== undefined) {
      if (typeof node.label !== 'string' || node.label === '') error('node_label', `${at}.label`, 'A label must be a text')
    }
    if (written || node.position !== undefined) {
      const p = node.position
      if (!isObject(p) || !finite(p.x) || !finite(p.y)) error('node_position', `${at}.position`, 'A position needs a finite x and y')
    }
    if ((written || node.config !== undefined) && !isObject(node.config)) error('node_config', `${at}.config`, 'A config must be an object')
  })

  const edgeIds = new Set<string>()
  edges.forEach((edge: unknown, i: number) => {
    const at = `edges[${i}]`
    if (!isObject(edge)) return error('edge_shape', at, 'An edge must be an object')
    const id = idOf(edge.id)
    if (id !== undefined) {
      if (edgeIds.has(id)) error('duplicate_edge', `${at}.id`, `Edge id ${JSON.stringify(id)} is used twice`)
      edgeIds.add(id)
    } else if (written) error('edge_id', `${at}.id`, 'An edge needs an id')
    if (written && ('source' in edge || 'target' in edge)) error('legacy_edge', at, 'Edges are written with from and to')
    const from = idOf(edge.from) ?? idOf(edge.source)
    const to = idOf(edge.to) ?? idOf(edge.target)
    if (from === undefined || !nodeIds.has(from)) error('dangling_edge', `${at}.from`, 'The edge leaves no node of the flow')
    if (to === undefined || !nodeIds.has(to)) error('dangling_edge', `${at}.to`, 'The edge enters no node of the flow')
    for (const key of ['label', 'sourceHandle']) {
      if (key in edge && (typeof edge[key] !== 'string' || edge[key] === ''))
        error('empty_field', `${at}.${key}`, `${key} is written only when set`)
    }
    const source = from === undefined ? undefined : byId.get(from)
    if (source && source.type !== 'condition' && text(edge.sourceHandle) !== undefined)
      warn('handle_on_plain_step', `${at}.sourceHandle`, 'Only conditions have named outputs')
  })

  const triggers = nodes.filter((n: unknown) => isObject(n) && n.type === 'trigger') as Config[]
  if (triggers.length === 0) warn('no_trigger', 'nodes', 'The flow has no trigger')
  if (triggers.length > 1) warn('several_triggers', 'nodes', 'The flow has more than one trigger')

  nodes.forEach((node: unknown, i: number) => {
    if (!isObject(node) || typeof node.type !== 'string') return
    const at = `nodes[${i}]`
    const config = isObject(node.config) ? node.config : {}
    if (node.type === 'trigger') triggerWarnings(config, `${at}.config`, issues)
    else if (!(STEP_TYPES as readonly string[]).includes(node.type))
      warn('unknown_type', `${at}.type`, `Unknown step type ${JSON.stringify(node.type)}`)
    else
      for (const field of rangeWarnings(node.type, config))
        warn('out_of_range', `${at}.config.${field}`, `Value of ${field} is not allowed`)
    const open: string[] = []
    unclosedPlaceholders(config, `${at}.config`, open)
    for (const path of open) warn('unclosed_placeholder', path, 'A "{{" is never closed')
  })

  issues.push(...flowProblems(nodes, edges))
  return issues
}

/** What keeps a flow from running, in node order: the editor's list under the sentence. */
function flowProblems(nodes: unknown[], edges: unknown[]): FlowIssue[] {
  const steps = nodes.filter((n): n is Config => isObject(n) && idOf(n.id) !== undefined && typeof n.type === 'string')
  const outgoing = new Map<string, Config[]>()
  for (const edge of edges) {
    if (!isObject(edge)) continue
    const from = idOf(edge.from) ?? idOf(edge.source)
    if (from === undefined) continue
    outgoing.set(from, [...(outgoing.get(from) ?? []), edge])
  }
  const reached = new Set<string>()
  const queue = steps.filter((n) => n.type === 'trigger').map((n) => idOf(n.id)!)
  while (queue.length > 0) {
    const id = queue.shift()!
    if (reached.has(id)) continue
    reached.add(id)
    for (const edge of outgoing.get(id) ?? []) {
      const to = idOf(edge.to) ?? idOf(edge.target)
      if (to !== undefined) queue.push(to)
    }
  }

  const problems: FlowIssue[] = []
  steps.forEach((node) => {
    if (node.type === 'trigger') return
    const id = idOf(node.id)!
    const label = text(node.label) ?? (node.type as string)
    const config = isObject(node.config) ? node.config : {}
    const at = `nodes[${nodes.indexOf(node)}]`
    const add = (code: string, message: string, missing?: string) =>
      problems.push({ level: 'problem', code, path: at, message, params: missing ? { label, missing } : { label } })
    if (!reached.has(id)) add('validation_orphan', `Step "${label}" isn't connected to the trigger.`)
    switch (node.type) {
      case 'action':
        if ((config.action_type === undefined || config.action_type === 'tool' || config.action_type === '') && blank(config.tool_name))
          add('validation_action_no_tool', `Step "${label}" needs a tool selected.`)
        break
      case 'ai_step':
        if (blank(config.prompt)) add('validation_ai_no_prompt', `AI step "${label}" needs a prompt.`)
        break
      case 'condition': {
        const out = outgoing.get(id) ?? []
        if (out.length === 0) add('validation_condition_no_branches', `Condition "${label}" has no follow-up steps.`)
        else if (out.length === 1) {
          const missing = out[0].sourceHandle === 'yes' ? 'No' : 'Yes'
          add('validation_condition_missing_branch', `Condition "${label}" is missing a ${missing} branch.`, missing)
        }
        break
      }
      case 'notify':
        if (blank(config.recipient)) add('validation_notify_no_recipient', `Notify "${label}" needs a recipient.`)
        break
      case 'webhook_out':
        if (blank(config.url)) add('validation_webhook_no_url', `Webhook "${label}" needs a URL.`)
        break
    }
  })
  return problems
}
