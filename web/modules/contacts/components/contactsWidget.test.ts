import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useExplorerStore } = await import('@frame/stores/explorer')
const { useTabsStore } = await import('@frame/stores/tabs')
const { default: ContactsWidget } = await import('./ContactsWidget.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

const widget = { id: 'w-contacts', type: 'contacts', colSpan: 4, rowSpan: 2, visible: true, position: 4 }

describe('the contacts widget', () => {
  afterEach(() => document.body.replaceChildren())

  it('waits for the index, counts it, lists at most six hits by name and opens one as a contact tab', async () => {
    const view = await mountView(ContactsWidget, { widget, skin: 'default' }, { pinia: suite.pinia })
    expect(view.find('index-widget-count')).toBeNull()
    await sim.control('POST', '/control/workspaces/acme/seed', { contacts: { count: 10 } })
    await useExplorerStore(suite.pinia).initialize()
    await until(() => view.text('index-widget-count') === '16', 'the count of the index')

    const input = view.find('index-widget-search')!.querySelector('input')!
    input.value = 'SEEDED'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    const hits = () => [...document.querySelectorAll('[data-testid="index-widget-hit"]')].map((h) => h.textContent?.trim())
    expect(hits()).toEqual(['00001', '00002', '00003', '00004', '00005', '00006'].map((n) => `Seeded Contact ${n}`))
    input.value = 'cobalt'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    expect(hits()).toEqual(['Cobalt Freight'])
    ;(document.querySelector('[data-testid="index-widget-hit"]') as HTMLElement).click()
    await until(() => useTabsStore(suite.pinia).activeTab?.type === 'contact', 'the contact tab')
    expect(useTabsStore(suite.pinia).activeTab).toMatchObject({ resource_id: '3', data: { company: 'Cobalt Freight' } })
    expect(input.value).toBe('')
  })
})
