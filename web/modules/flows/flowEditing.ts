// The editor's changes to a flow, kept apart from the canvas so each rule can
// be checked on plain data: where a new step goes and what it hangs from, how
// a deleted step's neighbours are joined, and the texts built from a flow.
import { defaultLabel, FIRST_TRIGGER_ID, nextStepId, type Config, type FlowEdge, type FlowNode } from './flowDocument'

const STEP_GAP = 120
const START = { x: 250, y: 50 }

/** The last step of the main path: first outgoing edges from the trigger. */
export function tailOf(nodes: readonly FlowNode[], edges: readonly FlowEdge[]): FlowNode | null {
  const trigger = nodes.find((n) => n.type === 'trigger')
  if (!trigger) return null
  const byId = new Map(nodes.map((n) => [n.id, n]))
  const seen = new Set<string>()
  let at = trigger
  for (;;) {
    seen.add(at.id)
    const out = edges.filter((e) => e.from === at.id)
    if (out.length === 0) return at
    if (at.type === 'condition' && out.length < 2) return at
    const next = byId.get(out[0].to)
    if (!next || seen.has(next.id)) return at
    at = next
  }
}

/** A new step of `type` placed under the tail and connected from it. */
export function addStep(nodes: readonly FlowNode[], edges: readonly FlowEdge[], type: string): { node: FlowNode; edge: FlowEdge | null } {
  const tail = tailOf(nodes, edges)
  const id = nextStepId(nodes, type)
  const position = tail
    ? { x: tail.position.x ?? START.x, y: (tail.position.y ?? START.y) + STEP_GAP }
    : { x: START.x, y: START.y + STEP_GAP * nodes.length }
  const node: FlowNode = { id, type, label: defaultLabel(type), position, config: {} }
  if (!tail) return { node, edge: null }
  const edge: FlowEdge = { id: `e_${tail.id}_${id}`, from: tail.id, to: id }
  if (tail.type === 'condition') {
    edge.sourceHandle = edges.some((e) => e.from === tail.id && e.sourceHandle === 'yes') ? 'no' : 'yes'
  }
  return { node, edge }
}

/** The flow without step `id`; a lone in-and-out step leaves a bridge between its neighbours. */
export function deleteStep(nodes: readonly FlowNode[], edges: readonly FlowEdge[], id: string): { nodes: FlowNode[]; edges: FlowEdge[] } {
  const node = nodes.find((n) => n.id === id)
  if (!node || node.type === 'trigger') return { nodes: [...nodes], edges: [...edges] }
  const incoming = edges.filter((e) => e.to === id)
  const outgoing = edges.filter((e) => e.from === id)
  const kept = edges.filter((e) => e.from !== id && e.to !== id)
  if (incoming.length === 1 && outgoing.length === 1) {
    const from = incoming[0].from
    const to = outgoing[0].to
    const joined = kept.some((e) => (e.from === from && e.to === to) || (e.from === to && e.to === from))
    if (from !== to && !joined) {
      const bridge: FlowEdge = { id: `e_${from}_${to}`, from, to }
      if (incoming[0].sourceHandle) bridge.sourceHandle = incoming[0].sourceHandle
      kept.push(bridge)
    }
  }
  return { nodes: nodes.filter((n) => n.id !== id), edges: kept }
}

/** What "Clear" leaves: the first trigger with the listener's trigger values. */
export function clearedFlow(trigger: { trigger_type: string; trigger_config: Config }): FlowNode[] {
  return [{ id: FIRST_TRIGGER_ID, type: 'trigger', label: defaultLabel('trigger'), position: { ...START }, config: { ...trigger } }]
}

/** The designer's prompt in add mode: the current steps by type and label only, never their settings. */
export function addModePrompt(nodes: readonly { type: string; label?: string }[], request: string): string {
  const lines = nodes.map((n) => `- ${n.type} "${n.label || n.type}"`)
  return [
    'KEEP the existing trigger and all current nodes intact. ADD new steps that extend the existing flow. Current nodes:',
    ...lines,
    '',
    `New steps to add: ${request}`,
  ].join('\n')
}

/** A tool's name as people read it: "ext_dialer__send_sms" is "Send Sms". */
export function toolTitle(name: string): string {
  const rest = /^ext_[^_].*?__(.+)$/.exec(name)?.[1] ?? name
  return rest
    .replace(/_+/g, ' ')
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .trim()
    .split(/\s+/)
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ')
}

const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]'])

/**
 * The curl line that posts a test event to a webhook address, or null when
 * the address is not one to hand to a shell: https only (http on loopback),
 * no control characters, single-quoted throughout.
 */
export function curlLine(address: unknown): string | null {
  if (typeof address !== 'string' || address === '') return null
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(address)) return null
  let url: URL
  try {
    url = new URL(address)
  } catch {
    return null
  }
  const ok = url.protocol === 'https:' || (url.protocol === 'http:' && LOOPBACK.has(url.hostname))
  if (!ok) return null
  const quote = (s: string) => `'${s.replace(/'/g, `'\\''`)}'`
  return `curl -X POST ${quote(address)} -H 'Content-Type: application/json' -d '{"hello":"world"}'`
}

const escapeHtml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')

const TAG = /<\/?[a-z][^>]*>/i

export const hasTag = (text: string) => TAG.test(text)

/** Plain text as paragraphs: blank lines part them, single breaks become `<br>`. */
export function textToHtml(text: string): string {
  if (text.trim() === '' || hasTag(text)) return text
  return text
    .split(/\n\s*\n+/)
    .map((p) => p.trim())
    .filter((p) => p !== '')
    .map((p) => `<p>${escapeHtml(p).replace(/\n/g, '<br>')}</p>`)
    .join('')
}

/**
 * Markup as plain text. It is parsed in a detached document, where images
 * are not fetched and handlers never run.
 */
export function htmlToText(html: string): string {
  if (!hasTag(html)) return html
  const marked = html
    .replace(/<br\s*\/?>/gi, '\n')
    .replace(/<\/p>/gi, '\n\n')
    .replace(/<\/(div|li|h[1-6]|blockquote)>/gi, '\n')
  const doc = new DOMParser().parseFromString(marked, 'text/html')
  return (doc.body.textContent ?? '').replace(/\n{3,}/g, '\n\n').trim()
}

export const DELAY_UNITS = [
  ['days', 86400],
  ['hours', 3600],
  ['minutes', 60],
  ['seconds', 1],
] as const

export type DelayUnit = (typeof DELAY_UNITS)[number][0]

/** Stored seconds in the largest unit that divides them exactly. */
export function splitDelay(stored: unknown): { amount: number; unit: DelayUnit } {
  const seconds = Number.isInteger(stored) && (stored as number) > 0 ? (stored as number) : 30
  for (const [unit, size] of DELAY_UNITS) if (seconds % size === 0) return { amount: seconds / size, unit }
  return { amount: seconds, unit: 'seconds' }
}

export function joinDelay(amount: unknown, unit: DelayUnit): number {
  const n = Number(amount)
  const size = DELAY_UNITS.find(([u]) => u === unit)?.[1] ?? 1
  return (Number.isFinite(n) && n >= 1 ? Math.floor(n) : 1) * size
}

/** A test payload typed by the user: empty is {}, anything but an object is refused. */
export function parsePayload(text: string): { payload: Config } | { error: string | null } {
  if (text.trim() === '') return { payload: {} }
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch (error) {
    return { error: error instanceof Error && error.message ? error.message : null }
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { error: 'not_object' }
  return { payload: value as Config }
}

/** Each node type's colour on the canvas and in the palette. */
export const STEP_COLORS: Record<string, string> = {
  trigger: '#4CAF50',
  action: '#2196F3',
  condition: '#FF9800',
  ai_step: '#7C3AED',
  transform: '#9E9E9E',
  delay: '#009688',
  loop: '#3F51B5',
  notify: '#FFC107',
  webhook_out: '#E91E63',
}

export type FieldKind = 'switch' | 'select' | 'chips' | 'json' | 'number' | 'text'

export interface SchemaField {
  name: string
  label: string
  kind: FieldKind
  required: boolean
  hint: string
  options?: string[]
  placeholder: string
}

const PLACEHOLDERS: Record<FieldKind, string> = {
  switch: '',
  select: '',
  chips: '{{variable}}',
  json: 'JSON or {{variable}}',
  number: '{{variable}} or number',
  text: '{{variable}}',
}

/** A tool's parameter schema as form fields, the required ones first. */
export function schemaFields(schema: unknown): SchemaField[] {
  const s = isRecord(schema) ? schema : {}
  const properties = isRecord(s.properties) ? s.properties : {}
  const required = new Set(Array.isArray(s.required) ? s.required.map(String) : [])
  const fields = Object.entries(properties).map(([name, raw]): SchemaField => {
    const p = isRecord(raw) ? raw : {}
    const items = isRecord(p.items) ? p.items : null
    let kind: FieldKind = 'text'
    if (p.type === 'boolean') kind = 'switch'
    else if (p.type === 'string' && Array.isArray(p.enum)) kind = 'select'
    else if (p.type === 'array') kind = !items || items.type === undefined || items.type === 'string' ? 'chips' : 'json'
    else if (p.type === 'object') kind = 'json'
    else if (p.type === 'integer' || p.type === 'number') kind = 'number'
    const words = name
      .split('_')
      .filter(Boolean)
      .map((w) => w[0].toUpperCase() + w.slice(1))
      .join(' ')
    return {
      name,
      label: required.has(name) ? `${words} *` : words,
      kind,
      required: required.has(name),
      hint: typeof p.description === 'string' ? p.description : '',
      ...(kind === 'select' ? { options: (p.enum as unknown[]).map(String) } : {}),
      placeholder: PLACEHOLDERS[kind],
    }
  })
  return [...fields.filter((f) => f.required), ...fields.filter((f) => !f.required)]
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** A row of a grouped select or menu: a heading, or an entry under the last heading. */
export type ListRow =
  { type: 'subheader'; title: string; subtitle?: undefined } | { title: string; value: string; subtitle?: string; search?: string }

/** A select's search over the whole row, not only the title it shows. */
export const rowFilter = (_: string, query: string, item?: { raw?: { search?: string } }) =>
  (item?.raw?.search ?? '').toLowerCase().includes(query.toLowerCase())

type Translate = (key: string, params?: Record<string, unknown>) => string

/** Rows under one heading per group, groups in the order they first appear. */
function grouped<T>(items: readonly T[], groupOf: (item: T) => string, row: (item: T) => ListRow, heading: (group: string) => string) {
  const groups = new Map<string, T[]>()
  for (const item of items) {
    const g = groupOf(item)
    groups.set(g, [...(groups.get(g) ?? []), item])
  }
  const rows: ListRow[] = []
  for (const [g, members] of groups) {
    if (g) rows.push({ type: 'subheader', title: heading(g) })
    rows.push(...members.map(row))
  }
  return rows
}

/** The tools of every group under the group's description, else its bundle name. */
export function toolRows(
  bundles: readonly { bundle: string; description?: string; tools?: { name: string; description?: string }[] }[],
): ListRow[] {
  const tools = bundles.flatMap((b) => (b.tools ?? []).map((tool) => ({ tool, group: b.description || b.bundle || '' })))
  return grouped(
    tools,
    (x) => x.group,
    ({ tool }) => {
      const subtitle = (tool.description ?? '').slice(0, 80)
      const title = toolTitle(tool.name)
      return { title, value: tool.name, subtitle, search: `${title} ${tool.name} ${subtitle}` }
    },
    (g) => g,
  )
}

/** The server's routes under their groups, each read by its description and methods. */
export function routeRows(
  routes: readonly { name: string; uri?: string; group?: string; methods?: string[]; description_key?: string | null }[],
  t: Translate,
  has: (key: string) => boolean,
): ListRow[] {
  return grouped(
    routes,
    (r) => r.group ?? '',
    (r) => {
      const title = r.description_key && has(r.description_key) ? t(r.description_key) : r.name
      const methods = (r.methods ?? []).join(', ')
      return { title, value: r.name, subtitle: methods, search: `${title} ${r.name} ${r.uri ?? ''} ${r.group ?? ''}` }
    },
    (g) => (has(`ext_agent_listeners.route_group_${g}`) ? t(`ext_agent_listeners.route_group_${g}`) : words(g)),
  )
}

const words = (s: string) =>
  s
    .split(/[_\s]+/)
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(' ')

const TRIGGER_FIELDS = ['name', 'email', 'phone', 'id', 'status', 'type', 'user_id', 'items', 'data'] as const
const PREVIOUS_FIELDS = ['result', 'data', ''] as const

/**
 * The placeholders a step may use: the trigger's record, named after the
 * trigger's entity type when it has one, and the previous step's output.
 */
export function variableRows(t: Translate, entityType?: unknown): ListRow[] {
  const K = 'ext_agent_listeners.'
  const entity = typeof entityType === 'string' && entityType ? entityType.replace(/_/g, ' ') : t(`${K}var_the_record`)
  return [
    { type: 'subheader', title: t(`${K}var_heading_trigger`) },
    ...TRIGGER_FIELDS.map((f) => ({
      title: t(`${K}var_record_field`, { entity, field: t(`${K}var_field_${f}`) }),
      value: `{{trigger_data.${f}}}`,
    })),
    { type: 'subheader', title: t(`${K}var_heading_previous`) },
    ...PREVIOUS_FIELDS.map((f) => ({
      title: t(`${K}var_previous_${f || 'all'}`),
      value: f ? `{{previous_output.${f}}}` : '{{previous_output}}',
    })),
  ]
}
