// 10,000 team events through the team store against pushing the same events
// onto an array (target: at most 3x).
import { bench, describe } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAgentTeamsStore } from './agentTeams'

const TYPES = [
  'member_working',
  'member_tool_use',
  'member_tool_result',
  'card_moved',
  'message_posted',
  'team_updated',
  'meeting_message_posted',
  'member_idle',
]
const EVENTS = Array.from({ length: 10_000 }, (_, i) => ({
  type: TYPES[i % TYPES.length]!,
  payload: {
    member_id: 10 + (i % 5),
    card_id: i,
    board_id: 1,
    task_type: 'research',
    member_name: 'Cody',
    tool_label: 'Search',
    success: true,
    meeting_id: 9,
  },
  timestamp: '2026-12-16T10:00:00Z',
}))

// results land here so the engine cannot drop the work
export let sink = 0
// long runs: the machine is shared, and a short one measures its neighbours
const RUN = { time: 3000, warmupTime: 1000 }

describe('10,000 team events', () => {
  bench(
    'pushing onto an array (baseline)',
    () => {
      const list: unknown[] = []
      for (const event of EVENTS) list.push({ type: event.type, payload: event.payload, timestamp: event.timestamp })
      sink += list.length
    },
    RUN,
  )

  setActivePinia(createPinia())
  const store = useAgentTeamsStore()
  bench(
    'through the team store',
    () => {
      // leaving the team empties every list, as switching teams does
      store.unsubscribe()
      for (const event of EVENTS) store.handleEvent(event)
      sink += store.officeEvents.length
    },
    RUN,
  )
})
