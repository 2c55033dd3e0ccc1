// A department's governance against the simulator: one choice per module
// setting, whole maps saved one at a time, and no section without descriptors.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'
import { governanceChoices } from '../lib/governance'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { default: DepartmentGovernance } = await import('./DepartmentGovernance.vue')
const { vuetifySelect } = await import('@core/testing/vuetifySelect')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

afterEach(() => document.body.replaceChildren())

const WRENVO = 'department-governance-ext_wrenvo-jobs_visibility'
const TRADES = 'department-governance-ext_trades-trade_jobs_visibility'

describe('governance choices', () => {
  const setting = { key: 'k', options: ['visible_all', 'isolated'], default: 'isolated' }
  it.each([
    ['nothing chosen takes the default', setting, {}, 'isolated'],
    ['a chosen option wins', setting, { m: { k: 'visible_all' } }, 'visible_all'],
    ['an unknown chosen option falls back to the default', setting, { m: { k: 'secret' } }, 'isolated'],
    ['a default outside the options falls back to the first', { ...setting, default: 'gone' }, {}, 'visible_all'],
  ])('%s', (_what, s, values, expected) => {
    expect(governanceChoices({ descriptors: [{ extension_id: 'm', settings: [s] }], values }).map((r) => r.value)).toEqual([expected])
  })
  it('skips settings without options', () => {
    expect(governanceChoices({ descriptors: [{ extension_id: 'm', settings: [{ key: 'k', options: [] }] }], values: {} })).toEqual([])
  })
})

describe('the governance section', () => {
  it('shows each setting at its default, and saves the whole map in order, one request at a time', async () => {
    const view = await mountView(DepartmentGovernance, { departmentId: 'dep-1' }, { pinia: suite.pinia })
    await until(() => view.find('department-governance'), 'the section')
    await until(() => view.text('department-governance').includes('Governance'), 'the area texts')
    expect([vuetifySelect(WRENVO).value(), vuetifySelect(TRADES).value()]).toEqual(['visible_all', 'isolated'])
    expect(vuetifySelect(WRENVO).titles()).toEqual(['Visible to everyone', 'Isolated to this department'])

    // Both at once: the second waits for the first to return.
    void vuetifySelect(WRENVO).choose('isolated')
    await vuetifySelect(TRADES).choose('visible_all')
    await vi.waitFor(async () => {
      const puts = (await requestsTo(sim, '/api/departments/dep-1/governance')).filter((r) => r.method === 'PUT')
      expect(puts.at(-1)?.body).toEqual({
        values: { ext_wrenvo: { jobs_visibility: 'isolated' }, ext_trades: { trade_jobs_visibility: 'visible_all' } },
      })
    })
    const puts = (await requestsTo(sim, '/api/departments/dep-1/governance')).filter((r) => r.method === 'PUT')
    // The first goes at once; the second waits for it and carries both.
    expect(puts).toHaveLength(2)
    expect(puts[0].body).toEqual({ values: { ext_wrenvo: { jobs_visibility: 'isolated' } } })
  })

  it('says so when a save fails', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/departments/dep-1/governance', method: 'PUT', status: 500, count: 1 })
    const view = await mountView(DepartmentGovernance, { departmentId: 'dep-1' }, { pinia: suite.pinia })
    await until(() => view.find('department-governance'), 'the section')
    await vuetifySelect(WRENVO).choose('isolated')
    await until(() => view.find('department-governance-error'), 'the error')
    await until(() => vuetifySelect(WRENVO).value() === 'visible_all', 'the kept choice shown again')
  })

  it('a department without descriptors shows no section', async () => {
    const view = await mountView(DepartmentGovernance, { departmentId: 'dep-2' }, { pinia: suite.pinia })
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/departments/dep-2/governance')).toHaveLength(1))
    await nextTick()
    expect(view.find('department-governance')).toBeNull()
  })
})
