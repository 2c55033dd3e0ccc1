// The one owner of agent chats in the page: the user's chats, the selected
// chat's messages, the sends, and the reply that streams back on the chat's
// private channel (never in the answer to the post).
//
// Every send is tracked on its own in `outstandingSends`, oldest first: a
// reply's terminal event ends the oldest send's reply as its own message, so
// replies to back-to-back sends (a greeting and a first message, queued
// messages) each appear. The server plays a chat's replies one at a time.
import { defineStore } from 'pinia'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { i18n } from '@core/i18n'
import { logApiError, isPermissionDenied } from '@core/logging/logApiError'
import { realtimeClient } from '@core/realtime/echo'
import { userTenantChannel } from '@core/realtime/channelNames'
import { onSessionEnd, onSessionStart } from '@core/session/lifecycle'
import { useTenantStore } from '@core/stores/tenant'
import { useTabsStore } from '@frame/stores/tabs'
import { useContactsStore } from '@modules/contacts/stores/contacts'
import { describeOpenTabs, describeTab } from './activeEntity'
import { useAgentNotificationsStore } from './agentNotifications'
import { entityRef, type EntityRef } from './entityRefs'
import { useMergeConflictsStore, type Choice } from './mergeConflicts'
import { openEntityTab } from './openEntity'
import {
  CREDIT_DEPLETED_KEY,
  STREAM_STATUS,
  chipChange,
  freshAgenticState,
  freshWorkerTree,
  reduceStreamEvent,
  type AgenticState,
  type ChatMessage,
  type Clarification,
  type PendingAction,
  type PendingEnable,
  type PendingQuestion,
  type StreamEffects,
  type StreamStatus,
  type WorkerTree,
} from './replyStream'
import { currentScope, readScoped, writeScoped } from './scopedStorage'

export { STREAM_STATUS } from './replyStream'

export const AGENT_MODES = ['agent', 'plan', 'ask'] as const
export type AgentMode = (typeof AGENT_MODES)[number]

export const GREETING_MARKER = '__session_start__'
export const WATCHDOG_MS = 90_000
export const TOP_UP_DELAY_MS = 1500
export const TAB_CHAT_PAUSE_MS = 2000
export const PERSIST_KEY = 'agent'
const CHIP_TEXT_LIMIT = 60
const CHIP_TEXT_CUT = 57
const TITLE_LIMIT = 50
const EXPIRED_TEXT = 'Chat session expired. A new session has been created — please try again.'
const ATTACHED = '📎 Attached: '

export interface ContextMention {
  type: string
  id: string | number
  display?: string
  [field: string]: unknown
}

export interface Chat {
  id: string | number
  title: string
  status: 'active' | 'completed' | 'archived' | string
  mode?: string
  tab_id?: string | null
  updated_at?: string
  messages?: ChatMessage[]
  [field: string]: unknown
}

/** A file picked for a message: the File itself, optionally with a preview address. */
export type AttachedFile = File & { preview?: string | null }

export interface QueuedMessage {
  id: number
  content: string
  mentions: ContextMention[]
  files: AttachedFile[]
  status: 'pending'
}

interface OutstandingSend {
  clientId: string
  chipId: string | null
}

interface SendOptions {
  /** Extra JSON fields (a confirmation answer, a clarification choice). */
  extra?: Record<string, unknown>
  /** The notification text instead of the message's own. */
  chipText?: string
  /** The greeting marker: posted, never shown or counted. */
  greeting?: boolean
  /** The resend after a 404; a second 404 is not recovered again. */
  isRetry?: boolean
  /** Text for a failure of this kind of send. */
  failureText?: string
  /** An answer to a card carries only its own fields; a clarification choice adds the catalogue version. */
  kind?: 'message' | 'answer' | 'clarification'
}

const randomPart = () => Math.random().toString(36).slice(2, 8) || '0'
const clientId = () => `temp-${Date.now()}-${randomPart()}`
const chipId = () => `notif-${Date.now()}-${randomPart()}`
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)
const sameId = (a: unknown, b: unknown) => a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b)
const statusOf = (error: unknown) => (isAxiosError(error) ? error.response?.status : undefined)
const serverMessage = (error: unknown): string | null => {
  const body = isAxiosError(error) ? (error.response?.data as { error?: { message?: unknown } } | undefined) : undefined
  return typeof body?.error?.message === 'string' && body.error.message ? body.error.message : null
}

/** Timers and subscriptions of the store, outside its state. */
const runtime = {
  // the client the channels below were joined on; a new client has joined none
  echo: null as object | null,
  syncEcho: null as object | null,
  channel: null as string | null,
  channelChatId: null as string | number | null,
  chatSyncSubscribed: false,
  watchdog: null as ReturnType<typeof setTimeout> | null,
  suppressTabChats: false,
  suppressTimer: null as ReturnType<typeof setTimeout> | null,
  tabRequests: new Map<string, Promise<Chat | null>>(),
  later: new Set<ReturnType<typeof setTimeout>>(),
  messageSeq: 0,
}

function after(ms: number, run: () => void): void {
  const timer = setTimeout(() => {
    runtime.later.delete(timer)
    run()
  }, ms)
  runtime.later.add(timer)
}

function text(key: string): string {
  return i18n.global.t(key)
}

function messageId(prefix: string): string {
  runtime.messageSeq += 1
  return `${prefix}-${Date.now()}${runtime.messageSeq > 1 ? `-${runtime.messageSeq}` : ''}`
}

function freshClarification(round = 0): Clarification {
  return { active: false, type: null, candidates: [], confidence: null, round }
}

function freshState() {
  return {
    agents: [] as Chat[],
    /** How many chats the server holds beyond the short list, as its last answer said. */
    agentsTotal: 0,
    currentAgentId: null as string | number | null,
    tabAgents: {} as Record<string, string | number>,
    mode: 'agent' as AgentMode,
    messages: [] as ChatMessage[],
    hasMoreMessages: false,
    nextMessageCursor: null as string | number | null,
    loadingMoreMessages: false,
    messageQueue: [] as QueuedMessage[],
    isProcessingQueue: false,
    outstandingSends: [] as OutstandingSend[],
    streamStatus: STREAM_STATUS.IDLE as StreamStatus,
    streamingContent: '',
    agenticState: freshAgenticState(),
    workerTree: freshWorkerTree() as WorkerTree,
    contextMentions: [] as ContextMention[],
    pendingAction: null as PendingAction | null,
    pendingEnable: null as PendingEnable | null,
    pendingQuestion: null as PendingQuestion | null,
    clarification: freshClarification(),
    routerCatalog: null as Record<string, unknown> | null,
    toolPermissions: null as unknown,
    builderContext: null as string | null,
    builderLotId: null as string | number | null,
    voiceLaunchPrompt: null as string | null,
    voiceLaunchNonce: 0,
    loading: false,
    sessionLoading: false,
    error: null as string | null,
    permissionDenied: false,
    searchQuery: '',
    conversationExpired: false,
    creditDepleted: false,
  }
}

type Mention = { type: string; id: string | number; display: string }

function reference(m: ContextMention): Mention {
  return { type: m.type, id: m.id, display: String(m.display ?? '') }
}

/** Given mentions first, then the carried ones; one per type and id. */
function mergeMentions(given: ContextMention[], carried: ContextMention[]): Mention[] {
  const out: Mention[] = []
  for (const m of [...given, ...carried]) {
    if (!m || !entityRef(m.type, m.id)) continue
    if (out.some((o) => o.type === m.type && String(o.id) === String(m.id))) continue
    out.push(reference(m))
  }
  return out
}

const MENTION_TABS = new Set(['contact', 'task', 'deal', 'flight_offer', 'stay'])

function openMentionTabs(mentions: Mention[]): void {
  const openable = mentions.filter((m) => MENTION_TABS.has(m.type))
  if (openable.length === 0) return
  // the first one last, so it ends active
  for (const m of [...openable.slice(1), openable[0]]) {
    if (m.type === 'contact')
      void useContactsStore()
        .openContact(m.id)
        .catch((error) => logApiError('Failed to open mentioned contact:', error))
    else useTabsStore().openTab(m.type, String(m.id), { id: m.id, name: m.display, displayName: m.display })
  }
}

function shownText(content: string, files: AttachedFile[]): string {
  if (files.length === 0) return content
  const line = ATTACHED + files.map((f) => f.name).join(', ')
  return content ? `${content}\n\n${line}` : line
}

function chipText(content: string): string {
  if (!content.trim()) return 'Processing files...'
  return content.length > CHIP_TEXT_LIMIT ? `${content.slice(0, CHIP_TEXT_CUT)}...` : content
}

export const useAgentStore = defineStore('agent', {
  state: freshState,

  getters: {
    currentAgent: (state): Chat | null => state.agents.find((a) => sameId(a.id, state.currentAgentId)) ?? null,
    activeAgents: (state) => state.agents.filter((a) => a.status !== 'archived').sort(newestFirst),
    archivedAgents: (state) => state.agents.filter((a) => a.status === 'archived').sort(newestFirst),
    filteredAgents: (state) => {
      const query = state.searchQuery.trim().toLowerCase()
      return query
        ? state.agents.filter((a) =>
            String(a.title ?? '')
              .toLowerCase()
              .includes(query),
          )
        : state.agents
    },
    isStreaming: (state) => state.streamStatus === STREAM_STATUS.STREAMING,
    isExecutingTools: (state) => state.agenticState.status === 'executing',
    currentTool: (state) => state.agenticState.currentTool,
    agenticStatusMessage: (state): string | null => {
      const agentic = state.agenticState
      if (agentic.status === 'thinking') return agentic.iteration > 1 ? `Thinking (step ${agentic.iteration})...` : 'Thinking...'
      if (agentic.status === 'executing') return `Executing ${agentic.currentTool ?? ''}...`
      return null
    },
    isWorkerTreeActive: (state) => state.workerTree.active,
    workerTreeProgress: (state) => state.workerTree.progress,
    agentForTab: (state) => (tabId: string | number) => state.tabAgents[String(tabId)] ?? null,
    hasQueuedMessages: (state) => state.messageQueue.length > 0,
    queueCount: (state) => state.messageQueue.length,
    canExecutePlan: (state) => state.mode === 'plan' && state.streamStatus === STREAM_STATUS.COMPLETE,
  },

  actions: {
    // --- persistence --------------------------------------------------------

    restorePersisted() {
      const stored = readScoped<{ currentAgentId?: unknown; mode?: unknown; tabAgents?: unknown }>(PERSIST_KEY, currentScope())
      if (!stored) return
      if (typeof stored.currentAgentId === 'number' || typeof stored.currentAgentId === 'string')
        this.currentAgentId = stored.currentAgentId
      if (AGENT_MODES.includes(stored.mode as AgentMode)) this.mode = stored.mode as AgentMode
      if (isObject(stored.tabAgents)) {
        this.tabAgents = Object.fromEntries(
          Object.entries(stored.tabAgents).filter(([, v]) => typeof v === 'number' || typeof v === 'string'),
        ) as Record<string, string | number>
      }
    },

    persist() {
      try {
        writeScoped(PERSIST_KEY, currentScope(), { currentAgentId: this.currentAgentId, mode: this.mode, tabAgents: this.tabAgents })
      } catch (error) {
        console.warn('Agent: could not store the chat selection:', error instanceof Error ? error.message : 'unknown')
      }
    },

    // --- simple setters -----------------------------------------------------

    setMode(mode: string) {
      if (!AGENT_MODES.includes(mode as AgentMode)) return
      this.mode = mode as AgentMode
      this.persist()
    },
    setSearchQuery(query: string) {
      this.searchQuery = query
    },
    setError(message: string) {
      this.error = message
      this.streamStatus = STREAM_STATUS.ERROR
    },
    clearError() {
      this.error = null
      if (this.streamStatus === STREAM_STATUS.ERROR) this.streamStatus = STREAM_STATUS.IDLE
    },
    resetStatus() {
      this.streamStatus = STREAM_STATUS.IDLE
      this.stopWatchdog()
    },
    clearAgentsList() {
      this.agents = []
    },
    /** The expired chat's way out: a fresh chat, nothing of the old one pending. */
    async startNewChat() {
      this.pendingQuestion = null
      this.streamingContent = ''
      this.conversationExpired = false
      await this.createAgent()
    },
    /** A turn of a live voice call, shown as part of the call. */
    addVoiceMessage(message: ChatMessage) {
      this.messages.push(message)
    },
    /** A notice of the chat's own, shown as a reply (a saved attachment, say). */
    addAssistantNotice(content: string) {
      this.messages.push({ id: messageId('sys'), role: 'assistant', content, created_at: new Date().toISOString() })
    },
    clearContextMentions() {
      if (this.contextMentions.length > 0) this.contextMentions = []
    },
    launchVoice(prompt?: string | null) {
      this.voiceLaunchPrompt = typeof prompt === 'string' && prompt ? prompt : null
      this.voiceLaunchNonce += 1
      // a closed chat panel is opened here, so it mounts and takes the request
      if (this.voiceLaunchPrompt && useTenantStore().aiEnabled) window.dispatchEvent(new CustomEvent('open-chat-panel'))
    },
    setRouterCatalog(catalog: unknown) {
      if (isObject(catalog) && 'version' in catalog) this.routerCatalog = catalog
    },
    async refreshRouterCatalog() {
      try {
        const answer = await api.get('/init/agent-catalog')
        this.setRouterCatalog(answer.data)
      } catch (error) {
        logApiError('Failed to refresh agent catalog:', error)
      }
    },

    // --- the chat channel and chat sync -------------------------------------

    listenToChat(id: string | number | null) {
      const echo = realtimeClient()
      const name = id === null ? null : `agent.${id}`
      if (!echo || (runtime.echo === echo && runtime.channel === name)) return
      this.leaveChat()
      if (name === null) return
      echo.private(name).listen('.agent.stream', (event: unknown) => {
        // an event still in flight for a chat left meanwhile
        if (runtime.channel === name && isObject(event)) this.handleStreamEvent(event)
      })
      runtime.echo = echo
      runtime.channel = name
      runtime.channelChatId = id
    },

    leaveChat() {
      if (runtime.channel && runtime.echo === realtimeClient()) {
        try {
          realtimeClient()?.leave(runtime.channel)
        } catch {
          // the connection is gone either way
        }
      }
      runtime.channel = null
      runtime.channelChatId = null
    },

    subscribeToChatEvents(userId: string | number) {
      const echo = realtimeClient()
      if ((runtime.chatSyncSubscribed && runtime.syncEcho === echo) || !echo || userId === undefined || userId === null) return
      runtime.chatSyncSubscribed = true
      runtime.syncEcho = echo
      echo.private(userTenantChannel(userId)).listen('.agent.chat', (event: unknown) => {
        if (isObject(event)) this.handleChatEvent(event)
      })
      console.log('Agent: Subscribed to chat sync events')
    },

    unsubscribeFromChatEvents() {
      runtime.chatSyncSubscribed = false
    },

    handleChatEvent(event: Record<string, unknown>) {
      const agentId = event.agent_id as string | number | undefined
      const selected = sameId(agentId, this.currentAgentId)
      switch (event.type) {
        case 'chat_created': {
          const chat = isObject(event.agent) ? (event.agent as Chat) : null
          if (!chat || !entityRef('agent', chat.id)) return
          const tab = event.tab_id ?? chat.tab_id
          if (this.agents.some((a) => sameId(a.id, chat.id))) return
          if (tab !== null && tab !== undefined && this.tabAgents[String(tab)] !== undefined) return
          // the lists sort by the last change: one the event leaves undated is the newest
          this.agents.unshift(chat.updated_at ? chat : { ...chat, updated_at: new Date().toISOString() })
          if (tab !== null && tab !== undefined && tab !== '') {
            this.tabAgents[String(tab)] = chat.id
            this.persist()
          }
          return
        }
        case 'message_sent': {
          if (selected && event.content !== GREETING_MARKER) {
            const id = typeof event.client_id === 'string' ? event.client_id : null
            const at = this.messages.findIndex((m) => (id ? m._clientId === id : m.role === 'user' && String(m.id).startsWith('temp-')))
            if (at >= 0) {
              this.messages.splice(at, 1, {
                id: event.message_id as string | number,
                role: 'user',
                content: String(event.content ?? ''),
                attachments: Array.isArray(event.attachments) ? event.attachments : [],
                created_at: new Date().toISOString(),
              })
            } else if (!this.messages.some((m) => sameId(m.id, event.message_id))) {
              void this.reloadMessages()
            }
          }
          this.touch(agentId, null)
          return
        }
        case 'agent_replied': {
          // another device's reply, or one this page did not start: show the stored one
          if (selected && this.streamStatus === STREAM_STATUS.IDLE && this.outstandingSends.length === 0) void this.reloadMessages()
          this.touch(
            agentId,
            typeof event.title === 'string' ? event.title : null,
            typeof event.updated_at === 'string' ? event.updated_at : undefined,
          )
          return
        }
        case 'chat_archived': {
          const chat = this.agents.find((a) => sameId(a.id, agentId))
          if (chat) chat.status = 'archived'
          if (selected) this.dropSelection()
          return
        }
        case 'chat_deleted': {
          this.agents = this.agents.filter((a) => !sameId(a.id, agentId))
          if (selected) this.dropSelection()
          this.dropTabMappings(agentId)
          return
        }
      }
    },

    touch(agentId: unknown, title: string | null, updatedAt = new Date().toISOString()) {
      const chat = this.agents.find((a) => sameId(a.id, agentId))
      if (!chat) return
      chat.updated_at = updatedAt
      if (title) chat.title = title
    },

    dropSelection() {
      this.currentAgentId = null
      this.messages = []
      this.contextMentions = []
      this.leaveChat()
      this.abandonSends()
      this.persist()
    },

    dropTabMappings(agentId: unknown) {
      const kept = Object.entries(this.tabAgents).filter(([, id]) => !sameId(id, agentId))
      if (kept.length !== Object.keys(this.tabAgents).length) {
        this.tabAgents = Object.fromEntries(kept)
        this.persist()
      }
    },

    // --- listing and selecting ----------------------------------------------

    async fetchAgents() {
      this.loading = true
      try {
        const answer = await api.get('/agents', { params: { per_page: 10 } })
        this.agents = Array.isArray(answer.data?.data) ? answer.data.data : []
        const meta = answer.data?.meta
        this.agentsTotal = Number(meta?.total) || this.agents.length
        const complete = !meta || Number(meta.current_page) >= Number(meta.last_page)
        // a short first page says nothing about a chat picked from a later one
        if (complete && this.currentAgentId !== null && !this.agents.some((a) => sameId(a.id, this.currentAgentId))) {
          console.warn('Current agent no longer exists on server, clearing stale selection:', String(this.currentAgentId))
          this.dropSelection()
        }
      } catch (error) {
        logApiError('Failed to load agents:', error)
        if (isPermissionDenied(error)) this.permissionDenied = true
        else this.error = 'Failed to load agents'
      } finally {
        this.loading = false
      }
    },

    async fetchAgentsPaginated(page = 1, perPage = 25, search = '') {
      try {
        const params: Record<string, unknown> = { page, per_page: perPage }
        if (search) params.search = search
        const answer = await api.get('/agents', { params })
        const data: Chat[] = Array.isArray(answer.data?.data) ? answer.data.data : []
        const meta = isObject(answer.data?.meta)
          ? answer.data.meta
          : { current_page: page, last_page: 1, per_page: perPage, total: data.length }
        return { data, meta }
      } catch (error) {
        logApiError('Failed to load agents:', error)
        if (isPermissionDenied(error)) this.permissionDenied = true
        throw error
      }
    },

    async selectAgent(id: string | number | null) {
      if (id !== null && sameId(id, this.currentAgentId) && this.messages.length > 0) {
        window.dispatchEvent(new CustomEvent('open-chat-panel', { detail: { agentId: id } }))
        return
      }
      this.abandonSends()
      this.currentAgentId = id
      this.messages = []
      this.contextMentions = []
      this.streamingContent = ''
      this.streamStatus = STREAM_STATUS.IDLE
      this.conversationExpired = false
      this.hasMoreMessages = false
      this.nextMessageCursor = null
      this.pendingQuestion = null
      this.sessionLoading = id !== null
      this.persist()
      if (id === null) {
        this.leaveChat()
        return
      }
      this.listenToChat(id)
      useAgentNotificationsStore().dismissDoneForAgent(id)
      await this.loadChat(id)
    },

    /** The selected chat's messages again, for a reply or message this page did not see arrive. */
    async reloadMessages() {
      if (this.currentAgentId === null) return
      this.streamingContent = ''
      await this.loadChat(this.currentAgentId)
    },

    async loadChat(id: string | number) {
      try {
        const answer = await api.get(apiPath`/agents/${id}`)
        if (!sameId(id, this.currentAgentId)) return
        const chat = (answer.data?.data ?? {}) as Chat
        const messages = (Array.isArray(chat.messages) ? chat.messages : []).filter((m) => m.content !== GREETING_MARKER)
        this.messages = messages
        this.mode = AGENT_MODES.includes(chat.mode as AgentMode) ? (chat.mode as AgentMode) : 'agent'
        this.hasMoreMessages = answer.data?.meta?.has_more_messages === true
        this.nextMessageCursor = this.hasMoreMessages ? ((chat.messages ?? [])[0]?.id ?? null) : null
        const { messages: _m, ...record } = chat
        const listed = this.agents.find((a) => sameId(a.id, id))
        if (listed) Object.assign(listed, record)
      } catch (error) {
        if (!sameId(id, this.currentAgentId)) return
        logApiError('Failed to load agent messages:', error)
        if (statusOf(error) === 404) {
          this.agents = this.agents.filter((a) => !sameId(a.id, id))
          this.dropTabMappings(id)
          this.dropSelection()
        } else if (isPermissionDenied(error)) this.permissionDenied = true
        else this.error = 'Failed to load agent messages'
      } finally {
        if (sameId(id, this.currentAgentId) || this.currentAgentId === null) this.sessionLoading = false
      }
    },

    async loadEarlierMessages() {
      const id = this.currentAgentId
      if (id === null || !this.hasMoreMessages || this.loadingMoreMessages || this.nextMessageCursor === null) return
      this.loadingMoreMessages = true
      try {
        const answer = await api.get(apiPath`/agents/${id}/messages`, { params: { per_page: 50, before: this.nextMessageCursor } })
        if (!sameId(id, this.currentAgentId)) return
        const earlier = (Array.isArray(answer.data?.data) ? answer.data.data : []) as ChatMessage[]
        this.messages = [...earlier.filter((m) => m.content !== GREETING_MARKER), ...this.messages]
        this.hasMoreMessages = answer.data?.has_more === true
        this.nextMessageCursor = answer.data?.next_cursor ?? null
      } catch (error) {
        logApiError('Failed to load earlier messages:', error)
      } finally {
        this.loadingMoreMessages = false
      }
    },

    async createAgent({ skipGreeting = false }: { skipGreeting?: boolean } = {}): Promise<Chat | null> {
      try {
        const answer = await api.post('/agents', { mode: this.mode })
        const chat = answer.data?.data as Chat | undefined
        if (!chat || !entityRef('agent', chat.id)) throw new Error('The new chat has no id')
        if (!this.agents.some((a) => sameId(a.id, chat.id))) this.agents.unshift(chat)
        await this.selectAgent(chat.id)
        if (!skipGreeting && this.messages.length === 0) await this.send(GREETING_MARKER, [], [], { greeting: true })
        return chat
      } catch (error) {
        logApiError('Failed to create agent:', error)
        if (isPermissionDenied(error)) this.permissionDenied = true
        else this.error = 'Failed to create agent'
        return null
      }
    },

    async archiveAgent(id: string | number) {
      try {
        await api.post(apiPath`/agents/${id}/archive`)
        const chat = this.agents.find((a) => sameId(a.id, id))
        if (chat) chat.status = 'archived'
        if (sameId(id, this.currentAgentId)) this.dropSelection()
      } catch (error) {
        logApiError('Failed to archive agent:', error)
        this.error = 'Failed to archive agent'
      }
    },

    async deleteAgent(id: string | number) {
      try {
        await api.delete(apiPath`/agents/${id}`)
        this.agents = this.agents.filter((a) => !sameId(a.id, id))
        this.dropTabMappings(id)
        if (sameId(id, this.currentAgentId)) this.dropSelection()
      } catch (error) {
        logApiError('Failed to delete agent:', error)
        this.error = 'Failed to delete agent'
      }
    },

    async loadToolPermissions() {
      try {
        const answer = await api.get('/agents/permissions')
        this.toolPermissions = answer.data?.data ?? null
      } catch (error) {
        logApiError('Failed to load tool permissions:', error)
      }
    },

    async fetchWorkerTree(id: string | number) {
      try {
        const answer = await api.get(apiPath`/agents/${id}/worker-tree`)
        const data = answer.data?.data ?? null
        const meta = isObject(data?.meta) ? data.meta : {}
        this.workerTree.workers = Array.isArray(data?.workers) ? data.workers : []
        this.workerTree.totalWorkers = Number(meta.total) || 0
        this.workerTree.completedWorkers = Number(meta.completed) || 0
        this.workerTree.failedWorkers = Number(meta.failed) || 0
        this.workerTree.progress = Number(meta.progress_percent) || 0
        return data
      } catch (error) {
        logApiError('Failed to load the worker tree:', error)
        return null
      }
    },

    // --- per-tab chats ------------------------------------------------------

    async getOrCreateForTab(tabId: string | number | null | undefined): Promise<Chat | null> {
      if (tabId === null || tabId === undefined || tabId === '' || runtime.suppressTabChats) return null
      const key = String(tabId)
      const mapped = this.tabAgents[key]
      if (mapped !== undefined) {
        if (sameId(mapped, this.currentAgentId) && this.messages.length === 0) this.currentAgentId = null
        await this.selectAgent(mapped)
        return this.agents.find((a) => sameId(a.id, mapped)) ?? ({ id: mapped } as Chat)
      }
      const running = runtime.tabRequests.get(key)
      if (running) return running
      const request = (async () => {
        try {
          const answer = await api.post('/agents/for-tab', { tab_id: tabId, mode: this.mode })
          const chat = answer.data?.data as Chat | undefined
          if (!chat || !entityRef('agent', chat.id)) return null
          this.tabAgents[key] = chat.id
          if (!this.agents.some((a) => sameId(a.id, chat.id))) this.agents.unshift(chat)
          await this.selectAgent(chat.id)
          return chat
        } catch (error) {
          if (statusOf(error) === 403) {
            console.warn('Permission denied for tab agent, user lacks component access')
            return null
          }
          logApiError('Failed to get the tab agent:', error)
          if (isPermissionDenied(error)) this.permissionDenied = true
          return null
        } finally {
          runtime.tabRequests.delete(key)
        }
      })()
      runtime.tabRequests.set(key, request)
      return request
    },

    async detachFromTab() {
      this.contextMentions = []
      const current = this.currentAgent
      const boundToTab = current?.tab_id || Object.values(this.tabAgents).some((id) => sameId(id, this.currentAgentId))
      if (!boundToTab) return
      const free = this.agents.find(
        (a) => !a.tab_id && a.status === 'active' && !Object.values(this.tabAgents).some((id) => sameId(id, a.id)),
      )
      if (free) await this.selectAgent(free.id)
      else await this.createAgent()
    },

    async cleanupTab(tabId: string | number) {
      const key = String(tabId)
      const agent = this.tabAgents[key]
      if (agent !== undefined) {
        delete this.tabAgents[key]
        this.persist()
      }
      if (agent !== undefined && sameId(agent, this.currentAgentId)) this.dropSelection()
      try {
        await api.post('/agents/cleanup-tab', { tab_id: tabId })
      } catch (error) {
        logApiError('Failed to cleanup tab agent:', error, 'warn')
      }
    },

    // --- sending --------------------------------------------------------------

    async sendMessage(content: string, mentions: ContextMention[] = [], files: AttachedFile[] = []) {
      const body = typeof content === 'string' ? content : ''
      if (!body.trim() && files.length === 0) return
      if (this.streamStatus === STREAM_STATUS.STREAMING) {
        const id = Date.now()
        this.messageQueue.push({ id, content: body, mentions: [...mentions], files: [...files], status: 'pending' })
        this.messages.push({
          id: `pending-${id}-${this.messageQueue.length}`,
          role: 'user',
          content: shownText(body, files),
          created_at: new Date().toISOString(),
          pending: true,
        })
        return
      }
      if (this.currentAgentId === null && !(await this.createAgent())) return
      await this.send(body, mentions, files)
    },

    /** One post: the optimistic message, its chip, the post and its failures. */
    async send(content: string, mentions: ContextMention[], files: AttachedFile[], options: SendOptions = {}) {
      const chatId = this.currentAgentId
      if (chatId === null) return
      this.pendingAction = null
      if (this.clarification.active) this.clarification = { ...this.clarification, active: false }
      const merged = options.greeting || options.kind ? [] : mergeMentions(mentions, this.contextMentions)
      const id = clientId()
      if (!options.greeting) {
        this.messages.push({
          id,
          _clientId: id,
          role: 'user',
          content: shownText(content, files),
          created_at: new Date().toISOString(),
          mentions: merged,
          files: files.map((f) => ({ name: f.name, type: f.type, preview: f.preview ?? null })),
        })
        openMentionTabs(mergeMentions(mentions, []))
      }
      // a reply to an earlier send may still be arriving: leave its text alone
      if (this.outstandingSends.length === 0) {
        this.streamingContent = ''
        this.agenticState = freshAgenticState('thinking')
      }
      this.streamStatus = STREAM_STATUS.STREAMING
      this.error = null
      this.pauseTabChats()
      this.startWatchdog()

      const tabs = useTabsStore()
      const activeEntity = describeTab(tabs.activeTab)
      const openTabs = describeOpenTabs(tabs.orderedTabs, tabs.activeTabId)
      this.listenToChat(chatId)
      const send: OutstandingSend = { clientId: id, chipId: null }
      if (!options.greeting) {
        send.chipId = chipId()
        useAgentNotificationsStore().addNotification({
          id: send.chipId,
          agentId: chatId,
          display_text: options.chipText ?? chipText(content),
        })
      }
      this.outstandingSends.push(send)

      try {
        const answer = await this.post(chatId, content, merged, files, id, activeEntity, openTabs, options)
        this.builderLotId = null
        if (answer?.needs_clarification === true) {
          this.finishSend(send)
          this.streamStatus = STREAM_STATUS.IDLE
          this.agenticState.status = null
          this.stopWatchdogUnlessWaiting()
          return
        }
        if (!options.greeting && !options.kind) this.titleFromFirstMessage(chatId, content)
      } catch (error) {
        logApiError('Failed to send message:', error)
        this.finishSend(send)
        await this.sendFailed(error, content, mentions, files, options)
      }
    },

    async post(
      chatId: string | number,
      content: string,
      mentions: Mention[],
      files: AttachedFile[],
      id: string,
      activeEntity: unknown,
      openTabs: unknown[],
      options: SendOptions,
    ) {
      const path = apiPath`/agents/${chatId}/messages`
      const builder = this.builderContext
      const version = this.routerCatalog?.version
      if (options.kind === 'answer' || options.kind === 'clarification') {
        const body: Record<string, unknown> = { content, mode: this.mode, ...options.extra }
        if (options.kind === 'clarification' && version !== undefined && version !== null) body.catalog_version = version
        body.client_id = id
        return (await api.post(path, body)).data
      }
      if (files.length > 0) {
        const form = new FormData()
        form.append('content', content)
        form.append('mode', this.mode)
        form.append('client_id', id)
        if (mentions.length) form.append('mentions', JSON.stringify(mentions))
        if (activeEntity) form.append('active_entity', JSON.stringify(activeEntity))
        if (openTabs.length) form.append('open_tabs', JSON.stringify(openTabs))
        files.forEach((file, i) => form.append(`files[${i}]`, file, file.name))
        if (builder) form.append('context', builder)
        if (builder && this.builderLotId !== null) form.append('lot_id', String(this.builderLotId))
        return (await api.post(path, form)).data
      }
      const body: Record<string, unknown> = { content, mode: this.mode, client_id: id }
      if (builder) body.context = builder
      if (builder && this.builderLotId !== null) body.lot_id = this.builderLotId
      if (version !== undefined && version !== null) body.catalog_version = version
      if (mentions.length) body.mentions = mentions
      if (activeEntity) body.active_entity = activeEntity
      if (openTabs.length) body.open_tabs = openTabs
      return (await api.post(path, body)).data
    },

    titleFromFirstMessage(chatId: string | number, content: string) {
      const userMessages = this.messages.filter((m) => m.role === 'user' && !m.pending && m.content !== GREETING_MARKER)
      const chat = this.agents.find((a) => sameId(a.id, chatId))
      if (!chat || userMessages.length !== 1 || !content.trim()) return
      chat.title = content.length > TITLE_LIMIT ? `${content.slice(0, TITLE_LIMIT)}...` : content
    },

    async sendFailed(error: unknown, content: string, mentions: ContextMention[], files: AttachedFile[], options: SendOptions) {
      const status = statusOf(error)
      if (status === 404 && !options.greeting && !options.isRetry && !options.kind) {
        const gone = this.currentAgentId
        this.agents = this.agents.filter((a) => !sameId(a.id, gone))
        this.dropTabMappings(gone)
        this.dropSelection()
        if (await this.createAgent()) {
          await this.send(content, mentions, files, { ...options, isRetry: true })
          return
        }
      }
      if (status === 402) {
        this.messages.push({
          id: messageId('system'),
          role: 'assistant',
          content: text(CREDIT_DEPLETED_KEY),
          created_at: new Date().toISOString(),
        })
        after(TOP_UP_DELAY_MS, () => useTenantStore().requestRecharge())
      } else if (options.failureText) this.error = options.failureText
      else if (status === 404 && !options.greeting) this.error = EXPIRED_TEXT
      else if (status === 403) this.permissionDenied = true
      else this.error = serverMessage(error) ?? 'Failed to send message'
      // a send still outstanding keeps its reply streaming
      if (this.outstandingSends.length > 0) return
      this.stopWatchdog()
      this.streamingContent = ''
      this.streamStatus = STREAM_STATUS.ERROR
      this.agenticState.status = status === 402 ? null : 'error'
      this.resumeTabChatsLater(0)
      void this.processQueue()
    },

    /** Forgets a send; its chip goes unless it ended failed. */
    finishSend(send: OutstandingSend, keepChip = false) {
      this.outstandingSends = this.outstandingSends.filter((s) => s !== send && s.clientId !== send.clientId)
      if (send.chipId && !keepChip) useAgentNotificationsStore().removeNotification(send.chipId)
    },

    /** Sends whose replies this page can no longer hear (another chat was selected). */
    abandonSends() {
      const notifications = useAgentNotificationsStore()
      for (const send of this.outstandingSends) if (send.chipId) notifications.removeNotification(send.chipId)
      this.outstandingSends = []
      this.stopWatchdog()
    },

    async processQueue() {
      if (this.isProcessingQueue) return
      this.isProcessingQueue = true
      try {
        while (this.messageQueue.length > 0 && this.currentAgentId !== null) {
          const next = this.messageQueue.shift()!
          const shown = shownText(next.content, next.files)
          const at = this.messages.findIndex((m) => m.pending === true && m.content === shown)
          if (at >= 0) this.messages.splice(at, 1)
          await this.send(next.content, next.mentions, next.files)
        }
      } finally {
        this.isProcessingQueue = false
      }
    },

    clearQueue() {
      this.messageQueue = []
      this.messages = this.messages.filter((m) => m.pending !== true)
      this.abandonSends()
      this.streamStatus = STREAM_STATUS.IDLE
      this.streamingContent = ''
      this.pendingAction = null
      this.pendingEnable = null
      this.pendingQuestion = null
      this.error = null
      this.agenticState = freshAgenticState()
    },

    // --- the reply stream -----------------------------------------------------

    effects(): StreamEffects {
      const tabs = useTabsStore()
      return {
        openEntity: (type, id, data) => openEntityTab(type, id, data, this.streamStatus === STREAM_STATUS.STREAMING),
        openTab: (type, resourceId, data) => void tabs.openTab({ type, resourceId, data, preview: false }),
        refreshTab: (type, id, success) => {
          tabs.markTabNeedsRefresh(type, id)
          tabs.flashTabHalo(type, id, success ? 'green' : 'red')
        },
        flashActiveTab: (success) => {
          const active = tabs.activeTab
          if (active?.type && active.resource_id) tabs.flashTabHalo(active.type, active.resource_id, success ? 'green' : 'red')
        },
        activateEntityTab: (ref) => activateEntityTab(ref),
        setConflictResolution: (conflictId, field, choice) => {
          const conflicts = useMergeConflictsStore()
          if (sameId(conflicts.currentMergeConflict?.id, conflictId)) conflicts.setResolution(field, choice as Choice)
        },
        closeTaskFileTabs: (taskId) => tabs.closeTaskFileTabsForTask(taskId),
        updateBalance: (event) => void useTenantStore().updateBalanceFromSSE(event),
        openTopUpLater: () => after(TOP_UP_DELAY_MS, () => useTenantStore().requestRecharge()),
        text,
        messageId,
      }
    },

    handleStreamEvent(event: Record<string, unknown>) {
      if (this.streamStatus === STREAM_STATUS.STREAMING) this.startWatchdog()
      const outcome = reduceStreamEvent(this, event, this.effects())
      const head = this.outstandingSends[0] ?? null
      const chip = head?.chipId ? chipChange(event, this.effects()) : null
      if (head?.chipId && chip) this.applyChip(head.chipId, chip)
      // no timeout while the user decides on a card
      this.stopWatchdogUnlessWaiting()
      if (outcome === 'end') this.endReply(event)
      else if (outcome === 'stop') this.replyStopped()
    },

    applyChip(id: string, change: ReturnType<typeof chipChange> & object) {
      const notifications = useAgentNotificationsStore()
      if (change.end === 'done') {
        notifications.removeNotification(id)
        if (this.currentAgentId !== null) notifications.removeByAgentId(this.currentAgentId)
        if (this.workerTree.active) this.workerTree = { ...this.workerTree, active: false, progress: 100 }
        return
      }
      if (change.end === 'dropped') {
        notifications.removeNotification(id)
        return
      }
      if (change.status) notifications.updateStatus(id, change.status, change.detail ?? null)
      else if (change.detail !== undefined) notifications.updateDetail(id, change.detail)
    },

    /** A terminal event: the oldest outstanding send's reply becomes its own message. */
    endReply(event: Record<string, unknown>) {
      const head = this.outstandingSends[0]
      const failedEvent = event.type === 'error'
      if (!head) {
        // a reply this page did not start (a reload mid-reply, another device)
        this.stopWatchdog()
        this.streamingContent = ''
        if (this.streamStatus === STREAM_STATUS.STREAMING) this.streamStatus = failedEvent ? STREAM_STATUS.ERROR : STREAM_STATUS.COMPLETE
        void this.reloadMessages()
        return
      }
      this.finishSend(head, event.type !== 'finish')
      this.stopWatchdog()
      const agentic = this.agenticState
      let content = this.streamingContent
      if (!content && typeof event.full_content === 'string') content = event.full_content
      if (this.pendingQuestion && content.trim() === this.pendingQuestion.prompt.trim()) content = ''
      if (content || agentic.toolsExecuted.length > 0) {
        const meta: Record<string, unknown> = {
          iterations: agentic.totalIterations || agentic.iteration,
          toolsExecuted: [...agentic.toolsExecuted],
        }
        if (agentic.entityLinks.length) meta.entityLinks = [...agentic.entityLinks]
        if (agentic.ratesCard) meta.ratesCard = agentic.ratesCard
        if (agentic.artifacts.length) meta.artifacts = [...agentic.artifacts]
        this.messages.push({
          id: messageId('msg'),
          role: 'assistant',
          content: content || 'Done.',
          created_at: new Date().toISOString(),
          meta,
        })
      }
      this.contextMentions = agentic.entityLinks.map((link) => ({
        type: link.type,
        id: link.id,
        display: link.display || String(link.data?.display_name ?? link.data?.name ?? (link.type === 'contact' ? 'Contact' : 'Task')),
      }))
      const opened = agentic.lastOpenedEntity
      this.streamingContent = ''
      if (this.outstandingSends.length > 0) {
        // the next send's reply follows on the same channel
        this.agenticState = freshAgenticState('thinking')
        this.startWatchdog()
      } else {
        this.streamStatus = failedEvent ? STREAM_STATUS.ERROR : STREAM_STATUS.COMPLETE
        agentic.status = failedEvent ? 'error' : 'complete'
        agentic.artifacts = []
      }
      if (!failedEvent && opened) activateEntityTab(opened)
      if (this.outstandingSends.length === 0) {
        this.resumeTabChatsLater(TAB_CHAT_PAUSE_MS)
        void this.processQueue()
      }
    },

    /** A reply that stopped without a terminal event (maintenance, a clarification). */
    replyStopped() {
      const head = this.outstandingSends[0]
      if (head) this.finishSend(head)
      if (this.outstandingSends.length > 0) {
        this.streamStatus = STREAM_STATUS.STREAMING
        this.startWatchdog()
        return
      }
      this.stopWatchdog()
      this.resumeTabChatsLater(0)
    },

    // --- the watchdog and the per-tab pause ---------------------------------

    startWatchdog() {
      this.stopWatchdog()
      runtime.watchdog = setTimeout(() => this.watchdogFired(), WATCHDOG_MS)
    },

    stopWatchdog() {
      if (runtime.watchdog !== null) clearTimeout(runtime.watchdog)
      runtime.watchdog = null
    },

    stopWatchdogUnlessWaiting() {
      if (this.agenticState.status === 'awaiting_confirmation' || this.streamStatus !== STREAM_STATUS.STREAMING) this.stopWatchdog()
    },

    watchdogFired() {
      runtime.watchdog = null
      if (this.streamStatus !== STREAM_STATUS.STREAMING) return
      console.warn('Agent streaming safety timeout — auto-recovering UI')
      const head = this.outstandingSends[0]
      if (head) this.finishSend(head)
      this.messages.push({
        id: messageId('maint'),
        role: 'assistant',
        content: text('chat.maintenanceMessage'),
        created_at: new Date().toISOString(),
        _maintenance: true,
      })
      this.streamingContent = ''
      if (this.outstandingSends.length > 0) {
        this.agenticState = freshAgenticState('thinking')
        this.startWatchdog()
        return
      }
      this.streamStatus = STREAM_STATUS.IDLE
      this.agenticState.status = 'complete'
      this.resumeTabChatsLater(0)
      void this.processQueue()
    },

    pauseTabChats() {
      if (runtime.suppressTimer !== null) clearTimeout(runtime.suppressTimer)
      runtime.suppressTimer = null
      runtime.suppressTabChats = true
    },

    resumeTabChatsLater(ms: number) {
      if (runtime.suppressTimer !== null) clearTimeout(runtime.suppressTimer)
      const lift = () => {
        runtime.suppressTimer = null
        runtime.suppressTabChats = false
      }
      if (ms <= 0) lift()
      else runtime.suppressTimer = setTimeout(lift, ms)
    },

    // --- cards the user answers -----------------------------------------------

    /** Posts an answer with its own optimistic message and chip. */
    async respond(
      content: string,
      extra: Record<string, unknown>,
      chipDetail: string,
      failureText: string,
      kind: 'answer' | 'clarification',
    ) {
      if (this.currentAgentId === null) return
      await this.send(content, [], [], { extra, chipText: chipDetail, failureText, kind })
    },

    /**
     * Answers the card on show. Given the action the user saw, a card that a
     * newer one replaced meanwhile is not answered.
     */
    async acceptPendingAction(seen?: PendingAction | null) {
      const action = this.pendingAction
      if (!action || this.currentAgentId === null || (seen !== undefined && seen !== action)) return
      this.pendingAction = null
      await this.respond('Go ahead', answerFields('accept', action), 'Executing action...', 'Failed to process action', 'answer')
    },

    async rejectPendingAction(seen?: PendingAction | null) {
      const action = this.pendingAction
      if (!action || this.currentAgentId === null || (seen !== undefined && seen !== action)) return
      this.pendingAction = null
      await this.respond("Don't do that", answerFields('reject', action), 'Cancelling action...', 'Failed to process action', 'answer')
    },

    async acceptAndAlwaysAllow(seen?: PendingAction | null) {
      const action = this.pendingAction
      if (!action || (seen !== undefined && seen !== action)) return
      // only administrators may always allow; the server decides either way
      if (useTenantStore().isAdmin) {
        try {
          await api.put('/agent-tool-permissions/mode', { tool: action.tool, mode: 'always' })
        } catch (error) {
          logApiError('[Agent] always-allow persist failed', error, 'warn')
        }
      }
      await this.acceptPendingAction(action)
    },

    async enableBlockedTool(mode: 'ask' | 'always' = 'ask') {
      const blocked = this.pendingEnable
      if (!blocked) return
      this.pendingEnable = null
      try {
        await api.put('/agent-tool-permissions/mode', { tool: blocked.tool, mode })
      } catch (error) {
        logApiError('Failed to enable tool:', error)
        this.error = serverMessage(error) ?? 'Could not enable that tool.'
        return
      }
      const last = [...this.messages].reverse().find((m) => m.role === 'user' && !m.pending)
      if (last) await this.sendMessage(String(last.content))
    },

    dismissBlockedTool() {
      this.pendingEnable = null
    },

    async answerQuestion(answer: string) {
      if (typeof answer !== 'string' || !answer.trim() || !this.pendingQuestion) return
      this.pendingQuestion = null
      await this.sendMessage(answer)
    },

    dismissQuestion() {
      this.pendingQuestion = null
    },

    async respondToClarification(bundle: string) {
      if (this.currentAgentId === null || typeof bundle !== 'string' || !bundle) return
      this.clarification = { ...this.clarification, active: false }
      const extra: Record<string, unknown> = { clarification_bundle: bundle }
      await this.respond(`Use ${bundle} tools`, extra, `Use ${bundle} tools`, 'Failed to process selection', 'clarification')
    },

    dismissClarification() {
      this.clarification = freshClarification(0)
    },

    $reset() {
      this.stopWatchdog()
      this.leaveChat()
      runtime.chatSyncSubscribed = false
      if (runtime.suppressTimer !== null) clearTimeout(runtime.suppressTimer)
      runtime.suppressTimer = null
      runtime.suppressTabChats = false
      runtime.tabRequests.clear()
      for (const timer of runtime.later) clearTimeout(timer)
      runtime.later.clear()
      this.$patch((state) => Object.assign(state, freshState()))
    },
  },
})

function newestFirst(a: Chat, b: Chat): number {
  return String(b.updated_at ?? '').localeCompare(String(a.updated_at ?? ''))
}

function answerFields(response: 'accept' | 'reject', action: PendingAction): Record<string, unknown> {
  return action.id ? { pending_action_response: response, pending_action_id: action.id } : { pending_action_response: response }
}

function activateEntityTab(ref: EntityRef): boolean {
  const tabs = useTabsStore()
  const tab = tabs.getTab(ref.type, ref.id)
  if (!tab) return false
  tabs.setActiveTab(tab.id)
  return true
}

onSessionStart('agent', () => useAgentStore().restorePersisted())
onSessionEnd('agent', () => useAgentStore().$reset())

export type AgentStore = ReturnType<typeof useAgentStore>
export type { AgenticState }
