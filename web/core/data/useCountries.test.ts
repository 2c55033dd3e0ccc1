import { describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h } from 'vue'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../testing/simulatorSuite')
const { useCountries } = await import('./useCountries')
const { runSessionEndHooks } = await import('../session/lifecycle')

const { sim } = await simulatorSuite({ signIn: true })

/** A view that asks for the list as it mounts, as the address forms do. */
function mountView(): Promise<unknown> {
  let loaded!: Promise<unknown>
  const app = createApp(
    defineComponent({
      setup() {
        loaded = useCountries().ensureLoaded()
        return () => h('div')
      },
    }),
  )
  app.mount(document.createElement('div'))
  return loaded.finally(() => app.unmount())
}

describe('the country list', () => {
  it('two views asking at once share one request and see the same list', async () => {
    runSessionEndHooks()
    const [first, second] = await Promise.all([mountView(), mountView()])
    expect(first).toBe(second)
    const { countries, byCode, dialCodeFor, regionFor } = useCountries()
    expect(countries.value.length).toBeGreaterThanOrEqual(40)
    expect(await useCountries().ensureLoaded()).toStrictEqual(countries.value)
    expect(await requestsTo(sim, '/api/countries')).toHaveLength(1)

    expect(byCode('gb')).toMatchObject({ code: 'GB', name: 'United Kingdom', currency_code: 'GBP' })
    expect([dialCodeFor('de'), regionFor('DE'), regionFor('us')]).toEqual(['+49', 'Europe', 'North America'])
    expect([byCode('ZZ'), byCode(''), byCode(null), dialCodeFor('ZZ'), regionFor(undefined)]).toEqual([null, null, null, null, null])
  })

  it('a failed load leaves the list empty, and the next call tries again', async () => {
    runSessionEndHooks()
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/countries', status: 500, count: 1 })
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { countries, ensureLoaded } = useCountries()
    expect(await Promise.all([ensureLoaded(), ensureLoaded()])).toEqual([[], []])
    expect(countries.value).toEqual([])
    expect(logged).toHaveBeenCalledWith('Failed to load countries:', expect.anything())
    expect((await ensureLoaded()).length).toBeGreaterThanOrEqual(40)
    expect((await requestsTo(sim, '/api/countries')).map((r) => r.status)).toEqual([500, 200])
  })

  it('makes select items of flag and name, without a flag where none can be drawn', async () => {
    const { toItems } = useCountries()
    // the test page has no canvas, so no colour flags
    expect(
      toItems([
        { code: 'GB', name: 'United Kingdom' },
        { code: 'XX', name: ' Nowhere ' },
      ]),
    ).toEqual([
      { value: 'GB', title: 'United Kingdom' },
      { value: 'XX', title: 'Nowhere' },
    ])
  })

  it('a session end forgets the list, so the next workspace loads its own', async () => {
    const { countries, ensureLoaded } = useCountries()
    await ensureLoaded()
    expect(countries.value.length).toBeGreaterThan(0)
    runSessionEndHooks()
    expect(countries.value).toEqual([])
  })
})
