// The events store against the simulator: pipeline choice, paged columns,
// moves put back on refusal, and the settings' stage writes.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { useEventsStore } = await import('./events')

const { sim, acme, globex } = await simulatorSuite()

const fault = (method: string, path: string, status: number) => sim.control('POST', '/control/faults', { method, path, status, count: 1 })
const ids = (events: { id: unknown }[]) => events.map((e) => e.id)

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

describe('board', () => {
  it.each([
    ['acme', 2],
    ['globex', 1],
  ])('%s chooses its default of %i pipelines and loads each stage in order', async (slug, count) => {
    await signInTo(sim, slug === 'acme' ? acme : globex, (slug === 'acme' ? acme : globex).users[0])
    const store = useEventsStore()
    await store.loadPipelines()
    expect(store.pipelines).toHaveLength(count)
    expect(store.pipeline?.is_default).toBe(true)
    await store.loadBoard()
    expect(store.stages.map((s) => s.display_order)).toEqual([...store.stages.map((s) => s.display_order)].sort((a, b) => a - b))
    expect(Object.keys(store.columns)).toHaveLength(store.stages.length)
  })

  it('load more never shows an event twice after moves between pages', async () => {
    await signInTo(sim, acme, acme.users[0])
    const store = useEventsStore()
    await store.loadPipelines()
    await store.loadBoard()
    const enquiry = store.columns['11']
    expect([enquiry.events.length, enquiry.total, enquiry.lastPage]).toEqual([50, 55, 2])
    // An earlier event moves in: page 2 now starts with one page 1 already showed.
    await store.moveOnBoard(101, 11, 0)
    await store.loadMore(11)
    const shown = ids(store.columns['11'].events)
    expect(new Set(shown).size).toBe(shown.length)
    expect(shown).toHaveLength(56)
    expect(store.columns['11'].total).toBe(56)
  })

  it('a refused drag puts both columns back as the server has them', async () => {
    await signInTo(sim, acme, acme.users[0])
    const store = useEventsStore()
    await store.loadPipelines()
    await store.loadBoard()
    await fault('POST', '/api/events/101/move', 422)
    expect(await store.moveOnBoard(101, 12)).toBe(false)
    expect(ids(store.columns['10'].events)).toContain(101)
    expect(ids(store.columns['12'].events)).not.toContain(101)
    expect([store.columns['10'].total, store.columns['12'].total]).toEqual([2, 1])
    expect(await store.moveOnBoard(101, 12)).toBe(true)
    expect([store.columns['10'].total, store.columns['12'].total]).toEqual([1, 2])
    const moves = (await requestsTo(sim, '/api/events/101/move')).filter((r) => r.status === 200)
    expect(moves).toHaveLength(1)
  })
})

describe('list', () => {
  it('sends the trimmed search and puts a refused stage back', async () => {
    await signInTo(sim, acme, acme.users[0])
    const store = useEventsStore()
    await store.loadList('  summit ')
    expect(store.list.map((e) => e.name)).toEqual(['Spring Summit'])
    expect((await requestsTo(sim, '/api/events')).at(-1)?.query).toBe('?all=true&sort=-start_date&search=summit')
    await fault('POST', '/api/events/101/move', 500)
    expect(await store.moveInList(store.list[0], 12)).toBe(false)
    expect(store.list[0].stage_id).toBe(10)
    expect(await store.moveInList(store.list[0], 12)).toBe(true)
    await store.loadList('summit')
    expect(store.list[0].stage_id).toBe(12)
  })
})

describe('settings', () => {
  it('reordering sends every stage with its new position', async () => {
    await signInTo(sim, acme, acme.users[0])
    const store = useEventsStore()
    await store.loadSettings()
    const stages = store.stagesByPipeline['1']
    expect(stages.map((s) => s.name)).toEqual(['Lead', 'Enquiry', 'Planning', 'Done'])
    const reordered = [stages[2], stages[0], stages[1], stages[3]]
    expect(await store.reorderStages(1, reordered)).toBe(true)
    await store.loadSettings()
    expect(store.stagesByPipeline['1'].map((s) => [s.name, s.display_order])).toEqual([
      ['Planning', 1],
      ['Lead', 2],
      ['Enquiry', 3],
      ['Done', 4],
    ])
  })

  it('a refused reorder reloads the server order; a colour is taken at once and put back on failure', async () => {
    await signInTo(sim, acme, acme.users[0])
    const store = useEventsStore()
    await store.loadSettings()
    const stages = store.stagesByPipeline['1']
    await fault('PUT', '/api/event-pipelines/1/stages', 500)
    expect(await store.reorderStages(1, [...stages].reverse())).toBe(false)
    expect(store.stagesByPipeline['1'].map((s) => s.name)).toEqual(['Lead', 'Enquiry', 'Planning', 'Done'])
    const lead = store.stagesByPipeline['1'][0]
    expect(await store.setStageColor(1, lead, '#F44336')).toBe(true)
    await fault('PUT', '/api/event-pipelines/1/stages', 500)
    expect(await store.setStageColor(1, lead, '#000000')).toBe(false)
    expect(lead.color).toBe('#F44336')
    expect(await store.updateStage(1, lead, { name: 'First contact', completion_pct: 10 })).toBe(true)
    expect(store.stagesByPipeline['1'][0]).toMatchObject({ name: 'First contact', completion_pct: 10, display_order: 1, color: '#F44336' })
  })

  it('pipelines: blank names are not sent, a new default moves the mark, a refused delete keeps the list', async () => {
    await signInTo(sim, globex, globex.users[0])
    const store = useEventsStore()
    await store.loadSettings()
    expect(await store.createPipeline('   ')).toBe(false)
    expect(await store.createPipeline(' Trade fairs ')).toBe(true)
    const fairs = store.pipelines.find((p) => p.name === 'Trade fairs')!
    expect(fairs.is_default).toBe(false)
    expect(store.stagesByPipeline[String(fairs.id)]).toEqual([])
    expect(await store.addStage(fairs.id, ' Booth booked ')).toBe(true)
    expect(store.stagesByPipeline[String(fairs.id)].map((s) => s.name)).toEqual(['Booth booked'])
    expect(await store.makeDefault(fairs.id)).toBe(true)
    expect(store.pipelines.filter((p) => p.is_default).map((p) => p.name)).toEqual(['Trade fairs'])
    // The first pipeline still holds events: the server refuses.
    expect(await store.deletePipeline(1)).toBe(false)
    expect(store.pipelines).toHaveLength(2)
    expect(await store.removeStage(fairs.id, store.stagesByPipeline[String(fairs.id)][0].id)).toBe(true)
    expect(await store.deletePipeline(fairs.id)).toBe(true)
    expect(store.pipelines.map((p) => p.name)).toEqual(['Events'])
  })
})
