import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { useListenersLang } = await import('../lang')
const { default: ListenerRunHistory } = await import('./ListenerRunHistory.vue')

const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  await signInTo(sim, acme, acme.users[1])
  await useListenersLang()
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  view?.unmount()
  view = null
})

const listener = { id: 'l-1', name: 'New lead notifier' }
const cells = (id: string) => [...view!.find(`runs-row-${id}`)!.querySelectorAll('td')].map((td) => td.textContent!.trim())

describe('the run history', () => {
  it('shows each run’s status, trigger, start, duration and cost', async () => {
    view = await mountView(ListenerRunHistory, { listener }, { pinia: suite.pinia })
    await until(() => view!.find('runs-row-r-101'), 'the runs')
    const headers = [...view.find('runs-table')!.querySelectorAll('th')].map((th) => th.textContent!.trim())
    expect(headers).toEqual(['Status', 'Triggered By', 'Started', 'Duration', 'Cost', ''])
    expect(cells('r-101')).toEqual(['Completed', 'Grace Owner', expect.stringMatching(/Mar/), '950ms', '$0.0050', ''])
    expect(cells('r-102').slice(3, 5)).toEqual(['1m 2s', '$0.1250'])
    expect(cells('r-103').slice(0, 1).concat(cells('r-103').slice(3, 5))).toEqual(['Failed', '2m 0s', '—'])
    expect(cells('r-104').slice(0, 2)).toEqual(['CompletedTest', '—'])
    expect(cells('r-106').slice(0, 1).concat(cells('r-106').slice(3))).toEqual(['Running', '—', '—', ''])
    expect(view.find('runs-row-r-106')!.querySelector('.v-chip')!.className).toContain('text-info')
    expect(view.find('runs-row-r-103')!.querySelector('.v-chip')!.className).toContain('text-error')
    expect(view.find('runs-stop-r-101')).toBeNull()
  })

  it('stops a running run and loads the list again', async () => {
    view = await mountView(ListenerRunHistory, { listener }, { pinia: suite.pinia })
    await until(() => view!.find('runs-stop-r-106'), 'the stop button')
    view.find('runs-stop-r-106')!.click()
    await until(() => cells('r-106')[0] === 'Cancelled', 'the cancelled run')
    expect((await requestsTo(sim, '/api/listeners/l-1/runs/r-106/cancel')).map((r) => r.method)).toEqual(['POST'])
    expect(await requestsTo(sim, '/api/listeners/l-1/runs')).toHaveLength(2)
    expect(useTabsStore(suite.pinia).tabs).toEqual([])
    expect(view.find('runs-stop-r-106')).toBeNull()
  })

  it('opens a run in its own tab with the listener’s id and name', async () => {
    view = await mountView(ListenerRunHistory, { listener }, { pinia: suite.pinia })
    await until(() => view!.find('runs-row-r-103'), 'the runs')
    view.find('runs-row-r-103')!.click()
    const [tab] = useTabsStore(suite.pinia).tabs
    expect([tab.type, tab.resource_id]).toEqual(['listener_run', 'r-103'])
    expect(tab.data).toEqual({
      listenerId: 'l-1',
      listenerName: 'New lead notifier',
      name: expect.stringMatching(/^New lead notifier · Mar/),
    })
  })

  it('says so when there are no runs', async () => {
    view = await mountView(ListenerRunHistory, { listener: { id: 'l-3', name: 'Empty draft' } }, { pinia: suite.pinia })
    await until(() => view!.find('runs-empty'), 'the empty note')
    expect(view.text('runs-empty')).toBe('No runs yet.')
  })
})
