// The team event reducer: every event type of the team channel, what it does
// to the state, and the counters the views follow.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAgentTeamsStore } from './agentTeams'

type Store = ReturnType<typeof useAgentTeamsStore>

const push = (store: Store, type: string, payload: Record<string, unknown> = {}) =>
  store.handleEvent({ type, payload, timestamp: '2026-12-16T10:00:00Z' })

beforeEach(() => setActivePinia(createPinia()))

describe('team events', () => {
  const card = { card_id: 3, board_id: 1 }
  // [type, payload, what the state then holds]
  const rows: [string, Record<string, unknown>, (s: Store) => unknown, unknown][] = [
    [
      'member_working',
      { member_id: 11, task_type: 'research', member_name: 'Cody' },
      (s) => s.memberStates['11'],
      { status: 'working', task_type: 'research', name: 'Cody' },
    ],
    [
      'member_discussing',
      { member_id: 11, with_member_id: 12 },
      (s) => s.memberStates['11'],
      { status: 'discussing', with_member_id: 12, name: null },
    ],
    ['member_delegating', { member_id: 11, target_member_id: 13 }, (s) => s.memberStates['11']?.target_member_id, 13],
    [
      'member_stalling',
      { member_id: 11, iteration: 4, max_iterations: 5 },
      (s) => [s.memberStates['11']?.status, s.memberStates['11']?.iteration, s.memberStates['11']?.max_iterations],
      ['stalling', 4, 5],
    ],
    [
      'member_pickup_task',
      { member_id: 11, card_title: 'Write', member_name: 'Cody' },
      (s) => s.memberStates['11'],
      { status: 'pickup_task', card_title: 'Write', name: 'Cody' },
    ],
    ['member_thinking', { member_id: 11 }, (s) => s.getMemberStatus(11), 'thinking'],
    [
      'member_tool_use',
      { member_id: 11, tool_label: 'Search' },
      (s) => [s.getMemberStatus(11), s.memberStates['11']?.tool_label],
      ['tool_use', 'Search'],
    ],
    [
      'message_posted',
      { project_id: 4, member_id: 11, message_preview: 'hi' },
      (s) => [s.realtimeMessages[0]?.message_type, s.realtimeMessages[0]?.timestamp, s.messagesSeq, s.lastMessageProjectId],
      ['status_update', '2026-12-16T10:00:00Z', 1, '4'],
    ],
    ['card_moved', { ...card, from_column: 'a', to_column: 'b' }, (s) => s.cardEvents.map((e) => e.type), ['card_moved']],
    ['card_created', card, (s) => s.cardEvents.length, 1],
    ['board_created', { board_id: 1 }, (s) => s.cardEvents.length, 1],
    ['card_comment_posted', card, (s) => s.cardEvents.length, 1],
    ['card_link_added', card, (s) => s.cardEvents.length, 1],
    ['card_link_removed', card, (s) => s.cardEvents.length, 1],
    ['card_reassigned', card, (s) => s.cardEvents.length, 1],
    ['card_checklist_updated', card, (s) => s.cardEvents.length, 1],
    ['card_updated', card, (s) => s.cardEvents.length, 1],
    ['board_columns_updated', { board_id: 1 }, (s) => s.cardEvents.length, 1],
    ['budget_blocked', {}, (s) => [s.budgetBlocked, s.budgetExhausted], [true, false]],
    ['budget_exhausted', {}, (s) => [s.budgetBlocked, s.budgetExhausted], [false, true]],
    ['budget_updated', {}, (s) => s.teamUpdatedSeq, 1],
    ['team_updated', {}, (s) => s.teamUpdatedSeq, 1],
    ['team_paused', {}, (s) => s.teamUpdatedSeq, 1],
    ['avatar_updated', { member_id: 11, avatar_url: '/a.png' }, (s) => s.avatarUpdates, [{ member_id: 11, avatar_url: '/a.png' }]],
    ['project_created', {}, (s) => s.projectsUpdatedSeq, 1],
    ['project_completed', {}, (s) => s.projectsUpdatedSeq, 1],
    ['executive_summary_ready', {}, (s) => s.executiveSummarySeq, 1],
    ['meeting_scheduled', {}, (s) => s.meetingsUpdatedSeq, 1],
    ['meeting_starting', { meeting_id: 9 }, (s) => [s.activeMeetingId, s.meetingEvents.length], [9, 1]],
    ['meeting_started', { meeting_id: 9 }, (s) => s.meetingEvents.length, 1],
    ['meeting_member_speaking', { meeting_id: 9 }, (s) => s.meetingEvents.length, 1],
    ['meeting_message_posted', { meeting_id: 9 }, (s) => s.meetingEvents.length, 1],
    ['meeting_round_complete', { meeting_id: 9 }, (s) => s.meetingEvents.length, 1],
    ['meeting_budget_exhausted', { meeting_id: 9 }, (s) => s.meetingEvents.length, 1],
  ]

  it.each(rows)('%s', (type, payload, read, expected) => {
    const store = useAgentTeamsStore()
    push(store, type, payload)
    if (typeof expected === 'object') expect(read(store)).toMatchObject(expected as object)
    else expect(read(store)).toBe(expected)
    expect(store.officeEvents).toEqual([{ type, payload, timestamp: '2026-12-16T10:00:00Z' }])
  })

  it('changes only members that have a state on idle and tool results', () => {
    const store = useAgentTeamsStore()
    push(store, 'member_idle', { member_id: 99 })
    push(store, 'member_tool_result', { member_id: 99, success: true })
    expect(store.memberStates).toEqual({})
    push(store, 'member_thinking', { member_id: 11 })
    push(store, 'member_tool_result', { member_id: 11, success: false })
    expect(store.getMemberStatus(11)).toBe('tool_failed')
    push(store, 'member_tool_result', { member_id: 11, success: true })
    expect(store.getMemberStatus(11)).toBe('tool_done')
    push(store, 'member_idle', { member_id: 11 })
    expect(store.getMemberStatus(11)).toBe('idle')
    expect(store.getMemberStatus(12)).toBe('idle')
  })

  it('keeps a known name on a picked-up task and replaces the state on work', () => {
    const store = useAgentTeamsStore()
    push(store, 'member_tool_use', { member_id: 11, tool_label: 'Search' })
    push(store, 'member_pickup_task', { member_id: 11, card_title: 'Write', member_name: 'Cody' })
    expect(store.memberStates['11'].name).toBeNull()
    push(store, 'member_working', { member_id: 11, task_type: 'x', member_name: 'Cody' })
    expect(store.memberStates['11']).toEqual({ status: 'working', task_type: 'x', name: 'Cody' })
  })

  it('clears both budget flags on unblock', () => {
    const store = useAgentTeamsStore()
    push(store, 'budget_blocked')
    push(store, 'budget_exhausted')
    push(store, 'budget_unblocked')
    expect([store.budgetBlocked, store.budgetExhausted]).toEqual([false, false])
  })

  it('ends the active meeting on completion and counts it', () => {
    const store = useAgentTeamsStore()
    push(store, 'meeting_starting', { meeting_id: 9 })
    push(store, 'meeting_completed', { meeting_id: 9 })
    expect(store.activeMeetingId).toBeNull()
    expect(store.meetingsUpdatedSeq).toBe(1)
    expect(store.consumeMeetingEvents().map((e) => e.type)).toEqual(['meeting_starting', 'meeting_completed'])
    expect(store.meetingEvents).toEqual([])
  })

  it('logs an unknown type and ignores what is not an event', () => {
    const store = useAgentTeamsStore()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    push(store, 'team_exploded')
    expect(warn).toHaveBeenCalledWith('AgentTeams: Unknown event type:', 'team_exploded')
    store.handleEvent('nonsense')
    store.handleEvent({ payload: {} })
    expect(store.officeEvents).toHaveLength(1)
  })

  it('hands each list over once and empties everything on leaving', () => {
    const store = useAgentTeamsStore()
    push(store, 'avatar_updated', { member_id: 1, avatar_url: '/a' })
    push(store, 'team_updated')
    push(store, 'card_created', { card_id: 1 })
    push(store, 'message_posted', { project_id: null })
    expect(store.consumeAvatarUpdates()).toHaveLength(1)
    expect(store.consumeAvatarUpdates()).toEqual([])
    expect(store.consumeOfficeEvents()).toHaveLength(4)
    store.clearCardEvents()
    store.clearRealtimeMessages()
    expect([store.cardEvents, store.realtimeMessages, store.lastMessageProjectId]).toEqual([[], [], null])
    store.unsubscribe()
    expect(store.teamUpdatedSeq).toBe(0)
    expect(store.messagesSeq).toBe(0)
  })

  it('does not subscribe without an id or a realtime client', () => {
    const store = useAgentTeamsStore()
    expect(store.subscribeToTeam(null)).toBe(false)
    expect(store.subscribeToTeam(5)).toBe(false)
    expect(store.teamId).toBeNull()
  })
})
