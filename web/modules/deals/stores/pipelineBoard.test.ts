// Live changes on the board: created, moved, replaced in place and deleted
// records keep every column's cards and totals right.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { toRaw } from 'vue'
import { api } from '@core/http/api'
import { useDealsBoard } from './pipelineBoard'

const card = (id: string, stageId: number, extra = {}) => ({ id, stage_id: stageId, pipeline_id: 1, name: id, ...extra })

function board() {
  const store = useDealsBoard()
  store.pipelineId = 1
  store.columns = {
    '10': { cards: [card('a', 10), card('b', 10)], page: 1, lastPage: 3, total: 120, loading: false },
    '11': { cards: [card('c', 11)], page: 1, lastPage: 1, total: 1, loading: false },
    '12': { cards: [], page: 0, lastPage: 1, total: 0, loading: false },
  }
  return store
}
const shape = (store: ReturnType<typeof board>) =>
  Object.fromEntries(Object.entries(store.columns).map(([k, c]) => [k, [c.cards.map((x) => x.id).join(','), c.total]]))

beforeEach(() => setActivePinia(createPinia()))

describe('live changes', () => {
  it.each([
    ['a created deal goes first in its loaded column', (s: ReturnType<typeof board>) => s.liveCreated(card('n', 11)), { '11': ['n,c', 2] }],
    [
      'a created deal of another pipeline is left out',
      (s: ReturnType<typeof board>) => s.liveCreated(card('n', 11, { pipeline_id: 2 })),
      {},
    ],
    ['a created deal in a column not loaded yet is left out', (s: ReturnType<typeof board>) => s.liveCreated(card('n', 12)), {}],
    ['a repeated create is taken once', (s: ReturnType<typeof board>) => s.liveCreated(card('a', 10)), {}],
    ['an update in the same stage stays in place', (s: ReturnType<typeof board>) => s.liveUpdated(card('b', 10, { name: 'B2' })), {}],
    [
      'a move leaves the old column and leads the new one',
      (s: ReturnType<typeof board>) => s.liveUpdated(card('a', 11)),
      { '10': ['b', 119], '11': ['a,c', 2] },
    ],
    [
      'a move into a column not loaded only lowers the old one',
      (s: ReturnType<typeof board>) => s.liveUpdated(card('a', 12)),
      { '10': ['b', 119] },
    ],
    [
      'a move to another pipeline leaves the board',
      (s: ReturnType<typeof board>) => s.liveUpdated(card('c', 20, { pipeline_id: 2 })),
      { '11': ['', 0] },
    ],
    [
      'an update of an unloaded deal of another pipeline is ignored',
      (s: ReturnType<typeof board>) => s.liveUpdated(card('z', 10, { pipeline_id: 2 })),
      {},
    ],
    [
      'an unloaded deal moved into a loaded column is added',
      (s: ReturnType<typeof board>) => s.liveUpdated(card('z', 10)),
      { '10': ['z,a,b', 121] },
    ],
    ['a deleted deal leaves its column', (s: ReturnType<typeof board>) => s.liveDeleted('c'), { '11': ['', 0] }],
  ])('%s', (_, change, changed) => {
    const store = board()
    const before = shape(store)
    change(store)
    expect(shape(store)).toEqual({ ...before, ...changed })
  })

  it('replaces the card of an update in place', () => {
    const store = board()
    store.liveUpdated(card('b', 10, { name: 'Renamed' }))
    expect(store.columns['10'].cards[1].name).toBe('Renamed')
  })
})

describe('a card moved on the board', () => {
  afterEach(() => {
    api.defaults.adapter = undefined
  })
  // The server answers a move with `move`; page 1 of a stage with `pages`.
  function answer(move: 'ok' | 'refused', pages: Record<string, ReturnType<typeof card>[]>) {
    api.defaults.adapter = (config) => {
      const url = config.url ?? ''
      if (url.endsWith('/move') && move === 'refused')
        return Promise.reject(Object.assign(new Error('refused'), { response: { status: 422 } }))
      const stage = /\/stage\/(\d+)/.exec(url)?.[1]
      const data = stage ? { data: pages[stage] ?? [], meta: { current_page: 1, last_page: 1, total: (pages[stage] ?? []).length } } : {}
      return Promise.resolve({ data, status: 200, statusText: 'OK', headers: {}, config })
    }
  }

  it('goes first in its new column with both totals, leaving the other cards as they were', async () => {
    const store = board()
    answer('ok', {})
    const kept = store.columns['10'].cards[1]
    const moving = store.moveCard('a', 11)
    expect(shape(store)).toMatchObject({ '10': ['b', 119], '11': ['a,c', 2] })
    expect(store.columns['11'].cards[0].stage_id).toBe(11)
    expect(toRaw(store.columns['10'].cards[0])).toBe(toRaw(kept))
    expect(await moving).toBe(true)
    expect(shape(store)).toMatchObject({ '10': ['b', 119], '11': ['a,c', 2] })
  })

  it('reloads page 1 of both columns from the server when refused', async () => {
    const store = board()
    answer('refused', { '10': [card('a', 10), card('b', 10)], '11': [card('c', 11)] })
    expect(await store.moveCard('a', 11)).toBe(false)
    expect(shape(store)).toMatchObject({ '10': ['a,b', 2], '11': ['c', 1] })
  })

  it.each([
    ['to its own column', 'a', 10],
    ['of a card not loaded', 'z', 11],
    ['to a stage not on the board', 'a', 99],
  ])('is refused at once %s', async (_, id, stageId) => {
    const store = board()
    const before = shape(store)
    expect(await store.moveCard(id, stageId)).toBe(false)
    expect(shape(store)).toEqual(before)
  })
})
