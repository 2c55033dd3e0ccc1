// The reply stream as one table: what each kind of `.agent.stream` event
// does to the chat's state, and what it does to the progress chip of the send
// it answers. The store owns timers, requests and the queue; everything an
// event may touch outside the state goes through `StreamEffects`, so the
// table runs the same in the store, in tests and in the benchmark.
import { LINK_TYPES, OPENABLE_TYPES, entityRef, safeId, safeTabType, type EntityRef } from './entityRefs'

export const STREAM_STATUS = Object.freeze({ IDLE: 'idle', STREAMING: 'streaming', COMPLETE: 'complete', ERROR: 'error' } as const)
export type StreamStatus = (typeof STREAM_STATUS)[keyof typeof STREAM_STATUS]

export type AgenticStatus = null | 'thinking' | 'executing' | 'awaiting_confirmation' | 'complete' | 'error'

export interface ToolRun {
  tool: string
  success: boolean
  iteration: number
}

export interface EntityLink {
  type: string
  id: string | number
  display: string
  data: Record<string, unknown>
}

export interface AgenticState {
  iteration: number
  status: AgenticStatus
  currentTool: string | null
  toolsExecuted: ToolRun[]
  totalIterations: number
  entityLinks: EntityLink[]
  lastOpenedEntity: EntityRef | null
  modelComplexity: string | null
  modelName: string | null
  ratesCard: Record<string, unknown> | null
  artifacts: Array<Record<string, unknown>>
  validationWarnings: number
}

export interface WorkerTree {
  active: boolean
  masterId: string | null
  rootTaskUuid: string | null
  totalWorkers: number
  completedWorkers: number
  failedWorkers: number
  permissionDenials: number
  progress: number
  workers: unknown[]
  plan: string[]
}

export interface PendingAction {
  id: string | null
  action: string
  tool: string
  summary: Record<string, unknown>
}

export interface PendingEnable {
  tool: string
  label: string
  risk: string
  canEnable: boolean
  message: string
}

export interface PendingQuestion {
  prompt: string
  fields: unknown[]
  options: unknown[]
  allowFreeText: boolean
}

export interface Clarification {
  active: boolean
  type: string | null
  candidates: Array<{ bundle: string; description: string }>
  confidence: number | null
  round: number
}

export interface ChatMessage {
  id: string | number
  role: 'user' | 'assistant' | 'tool'
  content: string
  created_at: string
  [field: string]: unknown
}

/** The part of the store's state the stream changes. */
export interface StreamState {
  streamStatus: StreamStatus
  streamingContent: string
  agenticState: AgenticState
  workerTree: WorkerTree
  pendingAction: PendingAction | null
  pendingEnable: PendingEnable | null
  pendingQuestion: PendingQuestion | null
  clarification: Clarification
  messages: ChatMessage[]
  error: string | null
  conversationExpired: boolean
  creditDepleted: boolean
}

export interface StreamEffects {
  /** Opens the tab of a checked entity reference (the open-entity table). */
  openEntity(type: string, id: string | number, data: Record<string, unknown>): void
  openTab(type: string, resourceId: string, data: Record<string, unknown>): void
  /** A tab the tool changed: marked for refresh, its halo flashed by success. */
  refreshTab(type: string, id: string | number, success: boolean): void
  flashActiveTab(success: boolean): void
  activateEntityTab(ref: EntityRef): boolean
  setConflictResolution(conflictId: string, field: string, choice: string): void
  closeTaskFileTabs(taskId: string | number): void
  updateBalance(event: Record<string, unknown>): void
  openTopUpLater(): void
  text(key: string): string
  messageId(prefix: string): string
}

/** What an event means for the reply as a whole. */
export type StreamOutcome = 'end' | 'stop' | null

type Event = Record<string, unknown>
type Handler = (state: StreamState, event: Event, fx: StreamEffects) => StreamOutcome | void

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)
const text = (value: unknown): string | null => (typeof value === 'string' ? value : null)
const whole = (value: unknown, fallback = 0): number => (typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : fallback)
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : [])

export function freshAgenticState(status: AgenticStatus = null): AgenticState {
  return {
    iteration: 0,
    status,
    currentTool: null,
    toolsExecuted: [],
    totalIterations: 0,
    entityLinks: [],
    lastOpenedEntity: null,
    modelComplexity: null,
    modelName: null,
    ratesCard: null,
    artifacts: [],
    validationWarnings: 0,
  }
}

export function freshWorkerTree(): WorkerTree {
  return {
    active: false,
    masterId: null,
    rootTaskUuid: null,
    totalWorkers: 0,
    completedWorkers: 0,
    failedWorkers: 0,
    permissionDenials: 0,
    progress: 0,
    workers: [],
    plan: [],
  }
}

export const MAINTENANCE_KEY = 'chat.maintenanceMessage'
export const CREDIT_DEPLETED_KEY = 'agent.chat.creditDepleted'
export const PLAN_INTRO_KEY = 'chat.planIntro'
export const SEARCH_LINK_LIMIT = 5

/** Adds a link unless its type and id are linked already. */
export function addLink(state: StreamState, link: EntityLink): void {
  const links = state.agenticState.entityLinks
  if (!links.some((l) => l.type === link.type && String(l.id) === String(link.id))) links.push(link)
}

function linksFrom(state: StreamState, type: string, rows: unknown, display: (row: Record<string, unknown>) => unknown): void {
  for (const row of list(rows).slice(0, SEARCH_LINK_LIMIT)) {
    if (!isObject(row)) continue
    const ref = entityRef(type, row.id, LINK_TYPES)
    if (ref) addLink(state, { type, id: ref.id, display: String(display(row) ?? ''), data: row })
  }
}

function openEntity(state: StreamState, result: Event, fx: StreamEffects): void {
  if (result.entity_type === undefined || result.entity_type === null || result.entity_id === undefined || result.entity_id === null) {
    console.warn('Invalid open_entity action:', 'missing entity type or id')
    return
  }
  const ref = entityRef(result.entity_type, result.entity_id)
  if (!ref) {
    console.warn('Invalid open_entity action:', 'unsafe entity type or id')
    return
  }
  if (!OPENABLE_TYPES.has(ref.type)) {
    console.warn('Unknown entity type:', ref.type)
    return
  }
  const data = isObject(result.entity_data) ? result.entity_data : {}
  state.agenticState.lastOpenedEntity = ref
  fx.openEntity(ref.type, ref.id, data)
  const type = ref.type === 'agent_teams_item' ? 'agent_team' : ref.type
  const link = { type, id: ref.id, display: String(data.company || data.name || ref.type || 'Entity'), data }
  // an entity found by a search and then opened keeps one link, with the opened record's name
  const known = state.agenticState.entityLinks.find((l) => l.type === type && String(l.id) === String(ref.id))
  if (known) Object.assign(known, { display: link.display, data })
  else addLink(state, link)
}

const TASK_LINK_TOOLS = new Set(['openTask', 'createTask', 'copyTaskToNewDraft'])
const CONFLICT_CHOICES = new Set(['use_source', 'use_target'])

function toolResult(state: StreamState, event: Event, fx: StreamEffects): void {
  const agentic = state.agenticState
  const tool = text(event.tool) ?? ''
  const success = event.success === true
  agentic.currentTool = null
  agentic.toolsExecuted.push({ tool, success, iteration: whole(event.iteration, agentic.iteration) })

  const refresh = isObject(event.ui) ? event.ui.refresh : undefined
  if (Array.isArray(refresh)) {
    for (const item of refresh) {
      if (!isObject(item)) continue
      if (item.type === 'browser_session' && item.action === 'open_tab') {
        const id = safeId(item.id)
        if (id) fx.openTab('browser_session', id, { name: 'Agent Browser', session: { id } })
      } else if (item.type === 'native_browser_tab' && item.action === 'open_tab') {
        const id = item.id === undefined || item.id === null || item.id === '' ? 'index' : safeId(item.id)
        if (id) fx.openTab('native_browser_tab', id, { name: 'Agent Browser' })
      } else {
        const ref = entityRef(item.type, item.id)
        if (ref) fx.refreshTab(ref.type, ref.id, success)
      }
    }
  } else {
    fx.flashActiveTab(success)
  }

  const result = isObject(event.result) ? event.result : {}
  if (result.action === 'open_entity') openEntity(state, result, fx)
  if (isObject(result.rates_card)) agentic.ratesCard = result.rates_card
  if (result.action === 'update_conflict_resolution') {
    const conflict = safeId(result.conflict_id)
    const field = safeTabType(result.field)
    const choice = text(result.choice)
    if (conflict && field && choice && CONFLICT_CHOICES.has(choice)) fx.setConflictResolution(conflict, field, choice)
  }
  if (tool === 'searchContacts' || tool === 'searchEntities') linksFrom(state, 'contact', result.contacts, (row) => row.display_name)
  if (tool === 'searchEntities') linksFrom(state, 'task', result.tasks, (row) => row.name ?? row.title)
  if (tool === 'searchDepartments') linksFrom(state, 'department', result.results, (row) => row.name)
  if (TASK_LINK_TOOLS.has(tool) && isObject(result.entity_link)) {
    const ref = entityRef('task', result.entity_link.id)
    if (ref) {
      const name = String(result.entity_link.name ?? '')
      addLink(state, { type: 'task', id: ref.id, display: name, data: result.entity_link })
      agentic.lastOpenedEntity = ref
      fx.openTab('task', String(ref.id), { id: ref.id, name, displayName: name })
    }
  }
  if (tool === 'revertTaskToDraft' && result.success === true && isObject(result.task)) {
    const id = safeId(result.task.id)
    if (id) fx.closeTaskFileTabs(result.task.id as string | number)
  }
}

function awaiting(state: StreamState): void {
  state.agenticState.status = 'awaiting_confirmation'
}

/** Every kind of reply event and its effect on the state. */
export const STREAM_KINDS: Record<string, Handler> = {
  thinking(state, event) {
    const agentic = state.agenticState
    agentic.status = 'thinking'
    agentic.iteration = whole(event.iteration)
    if (text(event.complexity)) agentic.modelComplexity = event.complexity as string
    if (text(event.model)) agentic.modelName = event.model as string
  },
  tool_start(state, event) {
    state.agenticState.status = 'executing'
    state.agenticState.currentTool = text(event.tool)
  },
  tool_result: toolResult,
  artifacts(state, event) {
    state.agenticState.artifacts = list(event.artifacts).filter(
      (a): a is Record<string, unknown> => isObject(a) && entityRef(a.type, a.id, LINK_TYPES) !== null,
    )
  },
  pending_action(state, event) {
    const action = text(event.action) ?? ''
    state.pendingAction = {
      id: safeId(event.id),
      action,
      tool: text(event.tool) ?? action,
      summary: isObject(event.summary) ? event.summary : {},
    }
    awaiting(state)
  },
  clear_pending_action(state) {
    state.pendingAction = null
  },
  tool_blocked(state, event) {
    const tool = text(event.tool) ?? ''
    state.pendingEnable = {
      tool,
      label: text(event.label) ?? tool,
      risk: text(event.risk) ?? 'write',
      canEnable: event.can_enable === true,
      message: text(event.message) ?? '',
    }
    awaiting(state)
  },
  agent_question(state, event) {
    state.pendingQuestion = {
      prompt: text(event.prompt) ?? '',
      fields: list(event.fields),
      options: list(event.options),
      allowFreeText: event.allow_free_text !== false,
    }
    awaiting(state)
  },
  content(state, event) {
    const fragment = event.content
    if (typeof fragment === 'string') state.streamingContent += fragment
  },
  finish(state, event, fx) {
    const agentic = state.agenticState
    agentic.totalIterations = whole(event.iterations)
    agentic.status = 'complete'
    if (text(event.complexity)) agentic.modelComplexity = event.complexity as string
    if (text(event.model)) agentic.modelName = event.model as string
    if (whole(event.validation_warnings) > 0) agentic.validationWarnings = whole(event.validation_warnings)
    if (event.remaining_balance_usd_cents !== undefined || event.remaining_balance_local !== undefined) fx.updateBalance(event)
    const primary = isObject(event.primary_entity) ? entityRef(event.primary_entity.type, event.primary_entity.id) : null
    if (!(primary && fx.activateEntityTab(primary)) && agentic.lastOpenedEntity) fx.activateEntityTab(agentic.lastOpenedEntity)
    return 'end'
  },
  maintenance(state, _event, fx) {
    state.messages.push({
      id: fx.messageId('maint'),
      role: 'assistant',
      content: fx.text(MAINTENANCE_KEY),
      created_at: new Date().toISOString(),
      _maintenance: true,
    })
    state.streamingContent = ''
    state.streamStatus = 'idle'
    state.agenticState.status = 'complete'
    return 'stop'
  },
  ai_disabled(state, event) {
    state.streamingContent = text(event.message) || 'AI is currently disabled.'
    state.agenticState.status = 'complete'
    return 'end'
  },
  credit_depleted(state, _event, fx) {
    state.streamingContent = fx.text(CREDIT_DEPLETED_KEY)
    state.agenticState.status = 'complete'
    state.creditDepleted = true
    fx.openTopUpLater()
    return 'end'
  },
  clarification_needed(state, event) {
    state.streamStatus = 'idle'
    state.agenticState.status = null
    const candidates = list(event.candidates)
      .filter(isObject)
      .map((c) => ({ bundle: String(c.bundle ?? ''), description: String(c.description ?? '') }))
    state.clarification = {
      active: true,
      type: text(event.clarification_type),
      candidates,
      confidence: typeof event.confidence === 'number' ? event.confidence : null,
      round: state.clarification.round + 1,
    }
    return 'stop'
  },
  worker_tree_spawned(state, event, fx) {
    const plan = list(event.plan).filter((step): step is string => typeof step === 'string' && step.trim() !== '')
    state.workerTree = {
      ...freshWorkerTree(),
      active: true,
      masterId: text(event.master_id),
      rootTaskUuid: text(event.root_task_uuid),
      totalWorkers: whole(event.slave_count),
      permissionDenials: whole(event.permission_denials),
      plan,
    }
    if (plan.length >= 2) {
      const lines = plan.map((step, i) => `${i + 1}. ${step}`).join('\n')
      state.messages.push({
        id: fx.messageId('plan'),
        role: 'assistant',
        content: `${fx.text(PLAN_INTRO_KEY)}\n${lines}`,
        created_at: new Date().toISOString(),
        _plan: true,
      })
    }
  },
  worker_progress(state, event) {
    const tree = state.workerTree
    tree.completedWorkers = whole(event.completed)
    if (typeof event.total === 'number') tree.totalWorkers = whole(event.total)
    tree.progress = tree.totalWorkers > 0 ? Math.round((tree.completedWorkers / tree.totalWorkers) * 100) : 0
  },
  worker_tool_result(state, event) {
    if (event.permission_denied === true) state.workerTree.permissionDenials += 1
  },
  done() {},
  error(state, event) {
    state.error = text(event.error) ?? text(event.message) ?? 'Something went wrong'
    state.agenticState.status = 'error'
    if (event.action === 'new_agent') state.conversationExpired = true
    return 'end'
  },
}

function otherKind(state: StreamState, event: Event): void {
  if (typeof event.content === 'string') state.streamingContent += event.content
  if (event.tool_calls !== undefined)
    console.debug('Agent: tool calls in the stream:', Array.isArray(event.tool_calls) ? event.tool_calls.length : 1)
}

// A map: long replies are thousands of events, and a lookup here is on every one.
const HANDLERS = new Map(Object.entries(STREAM_KINDS))

/** Applies one event to the state; answers whether it ends or stops the reply. */
export function reduceStreamEvent(state: StreamState, event: Event, fx: StreamEffects): StreamOutcome {
  const handler = HANDLERS.get(event.type as string) ?? otherKind
  return handler(state, event, fx) || null
}

/** A change to the progress chip of the send a reply answers. */
export interface ChipChange {
  status?: 'working' | 'awaiting' | 'failed'
  detail?: string
  /** done: the chip and every chip of the chat go; failed: it stays failed; dropped: it goes. */
  end?: 'done' | 'failed' | 'dropped'
}

type ChipRule = (event: Event, fx: StreamEffects) => ChipChange

const failed = (detail: string): ChipChange => ({ status: 'failed', detail, end: 'failed' })

/** What each kind of event does to the progress chip; kinds not listed leave it. */
export const CHIP_KINDS: Record<string, ChipRule> = {
  thinking: (event) => ({ status: 'working', detail: text(event.status) || 'Thinking...' }),
  tool_start: (event) => ({ detail: `Running ${text(event.tool) ?? ''}...` }),
  tool_result: (event) => ({ detail: `${text(event.tool) ?? ''} ${event.success === true ? 'done' : 'failed'}` }),
  pending_action: () => ({ status: 'awaiting', detail: 'Awaiting confirmation' }),
  finish: () => ({ end: 'done' }),
  error: (event) => failed(text(event.error) || text(event.message) || 'Something went wrong'),
  credit_depleted: (_event, fx) => failed(fx.text(CREDIT_DEPLETED_KEY)),
  ai_disabled: () => failed('AI disabled'),
  maintenance: () => ({ end: 'dropped' }),
  clarification_needed: () => ({ end: 'dropped' }),
}

export function chipChange(event: Event, fx: StreamEffects): ChipChange | null {
  const type = typeof event.type === 'string' ? event.type : ''
  return Object.hasOwn(CHIP_KINDS, type) ? CHIP_KINDS[type](event, fx) : null
}
