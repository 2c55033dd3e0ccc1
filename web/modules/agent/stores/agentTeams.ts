// One agent team's realtime events as state the team views watch. The store
// listens to one team at a time; the counters only grow, and views reload
// when one of them changes.
import { defineStore } from 'pinia'
import { markRaw } from 'vue'
import { realtimeClient, type RealtimeClient } from '@core/realtime/echo'
import { describeError } from '@core/logging/describeError'
import { onSessionEnd } from '@core/session/lifecycle'
import { useExplorerStore } from '@frame/stores/explorer'

export interface MemberState {
  status: string
  task_type?: string | null
  name: string | null
  with_member_id?: unknown
  target_member_id?: unknown
  iteration?: unknown
  max_iterations?: unknown
  card_title?: string | null
  tool_label?: string | null
}

export interface TeamEvent {
  type: string
  payload: Record<string, unknown>
  timestamp: unknown
}

type Payload = Record<string, unknown>

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const key = (id: unknown) => (id === null || id === undefined ? null : String(id))

const CARD_EVENTS = new Set([
  'card_moved',
  'card_created',
  'board_created',
  'card_comment_posted',
  'card_link_added',
  'card_link_removed',
  'card_reassigned',
  'card_checklist_updated',
  'card_updated',
  'board_columns_updated',
])
const MEETING_EVENTS = new Set([
  'meeting_started',
  'meeting_member_speaking',
  'meeting_message_posted',
  'meeting_round_complete',
  'meeting_budget_exhausted',
])

// kept out of state: the client the channel was joined on
let joinedOn: RealtimeClient | null = null

type State = ReturnType<typeof initial>

function setState(state: State, memberId: unknown, change: Partial<MemberState>) {
  const id = key(memberId)
  if (id) state.memberStates[id] = { status: 'working', name: null, ...change }
}

// Changes a member's state; `create` says whether a member without one gets one.
function patchState(state: State, memberId: unknown, change: Partial<MemberState>, create: boolean) {
  const id = key(memberId)
  if (!id) return
  const known = state.memberStates[id]
  if (!known && !create) return
  state.memberStates[id] = { ...(known ?? { name: null, status: 'idle' }), ...change } as MemberState
}

const initial = () => ({
  teamId: null as string | null,
  memberStates: {} as Record<string, MemberState>,
  realtimeMessages: [] as Payload[],
  cardEvents: [] as TeamEvent[],
  officeEvents: [] as TeamEvent[],
  avatarUpdates: [] as Payload[],
  meetingEvents: [] as TeamEvent[],
  budgetBlocked: false,
  budgetExhausted: false,
  activeMeetingId: null as unknown,
  teamUpdatedSeq: 0,
  meetingsUpdatedSeq: 0,
  projectsUpdatedSeq: 0,
  executiveSummarySeq: 0,
  messagesSeq: 0,
  /** The project of the last message_posted (null: a general message). */
  lastMessageProjectId: null as string | null,
})

export const useAgentTeamsStore = defineStore('agentTeams', {
  state: initial,
  actions: {
    subscribeToTeam(teamId: string | number | null | undefined): boolean {
      const id = key(teamId)
      const echo = realtimeClient()
      if (!id || !echo) return false
      if (this.teamId === id && joinedOn === echo) return true
      this.unsubscribe()
      try {
        const channel = echo.private(`agent-team.${id}`)
        channel.listen('.agent-team.event', (event: unknown) => {
          // an event still in flight for a team left meanwhile
          if (this.teamId === id) this.handleEvent(event)
        })
        channel.subscribed?.(() => console.log(`AgentTeams: Subscribed to agent-team.${id}`))
        channel.error?.((error: unknown) => console.error('AgentTeams: Subscription error:', describeError(error)))
      } catch (error) {
        console.error('AgentTeams: Subscription error:', describeError(error))
        return false
      }
      this.teamId = id
      joinedOn = echo
      return true
    },

    unsubscribe() {
      if (this.teamId && joinedOn && joinedOn === realtimeClient()) {
        try {
          joinedOn.leave(`agent-team.${this.teamId}`)
        } catch {
          // the connection is gone either way
        }
      }
      joinedOn = null
      Object.assign(this, initial())
    },

    getMemberStatus(memberId: unknown): string {
      const id = key(memberId)
      return (id && this.memberStates[id]?.status) || 'idle'
    },

    setMemberState(memberId: unknown, state: Partial<MemberState>) {
      setState(this.$state, memberId, state)
    },

    handleEvent(raw: unknown) {
      if (!isObject(raw) || typeof raw.type !== 'string') return
      const payload: Payload = isObject(raw.payload) ? raw.payload : {}
      // events are read, never changed: kept out of deep reactivity, which would wrap every payload
      const event: TeamEvent = markRaw({ type: raw.type, payload, timestamp: raw.timestamp })
      this.officeEvents.push(event)
      const p = payload
      switch (event.type) {
        case 'member_working':
          setState(this.$state, p.member_id, {
            status: 'working',
            task_type: (p.task_type as string) ?? null,
            name: (p.member_name as string) ?? null,
          })
          break
        case 'member_idle':
          patchState(this.$state, p.member_id, { status: 'idle' }, false)
          break
        case 'member_discussing':
          patchState(this.$state, p.member_id, { status: 'discussing', with_member_id: p.with_member_id }, true)
          break
        case 'member_delegating':
          patchState(this.$state, p.member_id, { status: 'delegating', target_member_id: p.target_member_id }, true)
          break
        case 'member_stalling':
          patchState(this.$state, p.member_id, { status: 'stalling', iteration: p.iteration, max_iterations: p.max_iterations }, true)
          break
        case 'member_pickup_task': {
          const known = this.memberStates[key(p.member_id) ?? '']
          const name = known ? known.name : ((p.member_name as string) ?? null)
          patchState(this.$state, p.member_id, { status: 'pickup_task', card_title: (p.card_title as string) ?? null, name }, true)
          break
        }
        case 'member_thinking':
          patchState(this.$state, p.member_id, { status: 'thinking' }, true)
          break
        case 'member_tool_use':
          patchState(this.$state, p.member_id, { status: 'tool_use', tool_label: (p.tool_label as string) ?? null }, true)
          break
        case 'member_tool_result':
          patchState(this.$state, p.member_id, { status: p.success ? 'tool_done' : 'tool_failed' }, false)
          break
        case 'message_posted':
          this.realtimeMessages.push({ ...p, message_type: p.message_type ?? 'status_update', timestamp: event.timestamp })
          this.lastMessageProjectId = key(p.project_id)
          this.messagesSeq++
          break
        case 'budget_blocked':
          this.budgetBlocked = true
          break
        case 'budget_unblocked':
          this.budgetBlocked = false
          this.budgetExhausted = false
          break
        case 'budget_exhausted':
          this.budgetExhausted = true
          break
        case 'budget_updated':
        case 'team_updated':
        case 'team_paused':
          this.teamUpdatedSeq++
          break
        case 'avatar_updated':
          this.avatarUpdates.push({ member_id: p.member_id, avatar_url: p.avatar_url })
          break
        case 'project_created':
        case 'project_completed':
          this.projectsUpdatedSeq++
          break
        case 'executive_summary_ready':
          this.executiveSummarySeq++
          break
        case 'team_deleted':
          void Promise.resolve()
            .then(() => useExplorerStore().refreshIndex('agent_teams'))
            .catch((error) => console.error('[AgentTeams] Failed to refresh explorer on delete:', describeError(error)))
          break
        case 'meeting_scheduled':
          this.meetingsUpdatedSeq++
          break
        case 'meeting_starting':
          this.activeMeetingId = p.meeting_id ?? null
          this.meetingEvents.push(event)
          break
        case 'meeting_completed':
          this.activeMeetingId = null
          this.meetingEvents.push(event)
          this.meetingsUpdatedSeq++
          break
        default:
          if (CARD_EVENTS.has(event.type)) this.cardEvents.push(event)
          else if (MEETING_EVENTS.has(event.type)) this.meetingEvents.push(event)
          else console.warn('AgentTeams: Unknown event type:', event.type)
      }
    },

    consumeOfficeEvents(): TeamEvent[] {
      const out = this.officeEvents
      this.officeEvents = []
      return out
    },
    consumeMeetingEvents(): TeamEvent[] {
      const out = this.meetingEvents
      this.meetingEvents = []
      return out
    },
    consumeAvatarUpdates(): Payload[] {
      const out = this.avatarUpdates
      this.avatarUpdates = []
      return out
    },
    clearRealtimeMessages() {
      this.realtimeMessages = []
    },
    clearCardEvents() {
      this.cardEvents = []
    },
  },
})

// leaving the channel empties every list and flag as well
onSessionEnd('agentTeams', () => useAgentTeamsStore().unsubscribe())
