// One long reply through the stream table: 5,000 `content` events against
// concatenating the same fragments into a string (target: at most 3x).
import { bench, describe } from 'vitest'
import { freshAgenticState, freshWorkerTree, reduceStreamEvent, type StreamEffects, type StreamState } from './replyStream'

const FRAGMENTS = Array.from({ length: 5000 }, (_, i) => `word${i % 97} `)
const EVENTS = FRAGMENTS.map((content) => ({ type: 'content', content }))

const effects = new Proxy({}, { get: () => () => undefined }) as StreamEffects

function freshState(): StreamState {
  return {
    streamStatus: 'streaming',
    streamingContent: '',
    agenticState: freshAgenticState('thinking'),
    workerTree: freshWorkerTree(),
    pendingAction: null,
    pendingEnable: null,
    pendingQuestion: null,
    clarification: { active: false, type: null, candidates: [], confidence: null, round: 0 },
    messages: [],
    error: null,
    conversationExpired: false,
    creditDepleted: false,
  }
}

// results land here so the engine cannot drop the work
export let sink = 0
// long runs: the machine is shared, and a short one measures its neighbours
const RUN = { time: 3000, warmupTime: 1000 }

describe('5,000 content events of one reply', () => {
  bench(
    'concatenating the fragments (baseline)',
    () => {
      let text = ''
      for (const fragment of FRAGMENTS) text += fragment
      sink += text.length
    },
    RUN,
  )

  bench(
    'through the stream table',
    () => {
      const state = freshState()
      for (const event of EVENTS) reduceStreamEvent(state, event, effects)
      sink += state.streamingContent.length
    },
    RUN,
  )
})
