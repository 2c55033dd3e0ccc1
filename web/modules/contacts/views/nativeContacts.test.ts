import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'
import { handOverCount, listNames, shortUsDate } from '../lib/contactList'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { default: NativeContacts } = await import('./NativeContacts.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

describe('list rows', () => {
  it.each([
    [
      { display_name: 'Acme', name: 'Acme', company: 'Acme' },
      { primary: 'Acme', secondary: null },
    ],
    [
      { display_name: 'Acme', name: ' acme ', company: 'ACME' },
      { primary: 'Acme', secondary: null },
    ],
    [
      { display_name: 'Acme', name: 'Ada Byron', company: 'Acme' },
      { primary: 'Acme', secondary: 'Ada Byron' },
    ],
    [
      { display_name: 'Ada', name: 'Ada', company: '' },
      { primary: 'Ada', secondary: null },
    ],
    [{ display_name: '  ' }, { primary: '—', secondary: null }],
  ])('%j shows %j', (row, names) => {
    expect(listNames(row)).toEqual(names)
  })

  it.each([
    ['2025-01-10T09:00:00Z', 'Jan 10, 2025'],
    ['2024-12-31', 'Dec 31, 2024'],
    ['not a date', ''],
    [null, ''],
  ])('created %j reads %j', (value, shown) => {
    expect(shortUsDate(value)).toBe(shown)
  })

  it.each([
    [2, 5, '2 of 5'],
    [2, 2, '2'],
    [3, 1, '3'],
    [3, undefined, '3'],
  ])('%i handed over of %j counts %j', (shown, total, text) => {
    expect(handOverCount(shown, total, (s, t) => `${s} of ${t}`)).toBe(text)
  })
})

describe('the contact list tab', () => {
  afterEach(() => document.body.replaceChildren())

  async function mountList(data: Record<string, unknown> = {}) {
    const tabs = useTabsStore(suite.pinia)
    const tab = tabs.openTab('native_contacts', 'list', data)!
    const view = await mountView(NativeContacts, { tab }, { pinia: suite.pinia })
    const rowNames = () =>
      [...view.root.querySelectorAll('tbody tr.v-data-table__tr')].map((tr) => tr.querySelector('td')?.textContent?.trim())
    const headers = () => [...view.root.querySelectorAll('thead th')].map((th) => th.textContent?.trim())
    return { tabs, tab, view, rowNames, headers }
  }
  const listQueries = async () => (await requestsTo(sim, '/api/contacts')).map((r) => new URLSearchParams(String(r.query)))

  it('pages the server list 25 at a time, sorts by a header either way, and opens rows and new contacts as tabs', async () => {
    const { tabs, view, rowNames, headers } = await mountList()
    await until(() => rowNames().length === 6, 'the rows')
    await until(() => view.text('contacts-new') === 'New Contact', 'the area texts')
    expect(view.text('contacts-title')).toBe('Contacts')
    expect(headers()).toEqual(['Name', 'Email', 'Phone', 'Customer no.', 'Supplier no.', 'Status', 'Created'])
    expect(rowNames()[0]).toBe('AAcme Supplies')
    expect(view.root.querySelector('tbody tr.v-data-table__tr')!.textContent).toContain('Jan 10, 2025')
    const [first] = await listQueries()
    expect([first.get('per_page'), first.get('page'), first.get('sort'), first.get('filter[type]')]).toEqual(['25', '1', null, null])

    const nameHeader = () => view.root.querySelector<HTMLElement>('thead th')!
    nameHeader().click()
    await until(async () => (await listQueries()).at(-1)?.get('sort') === 'display_name', 'an ascending sort')
    nameHeader().click()
    await vi.waitFor(async () => expect((await listQueries()).at(-1)?.get('sort')).toBe('-display_name'))
    await until(() => rowNames()[0] === 'FFoxglove Studio', 'the descending rows')

    ;(view.root.querySelector('tbody tr.v-data-table__tr') as HTMLElement).click()
    await until(() => tabs.activeTab?.type === 'contact', 'the contact tab')
    expect(tabs.activeTab).toMatchObject({ resource_id: '6', data: { company: 'Foxglove Studio' } })
    view.find('contacts-new')!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'contact', resource_id: 'new', data: { name_key: 'contacts.new', isNew: true } })
  })

  it('a customers tab asks for customers only and titles itself so', async () => {
    const { view, rowNames, headers } = await mountList({ contactType: 'customer' })
    await until(() => rowNames().length === 4, 'the customers')
    await until(() => view.text('contacts-title') === 'Customers', 'the title')
    expect((await listQueries())[0].get('filter[type]')).toBe('customer')
    // Cobalt Freight is a supplier as well, so the supplier column stays
    expect(headers()).toContain('Supplier no.')
  })

  it('shows an agent’s list with its banner, drops the hand-over from the tab data, and "Show all" returns to the server list', async () => {
    const handed = [
      {
        id: '2',
        display_name: 'Brightwater Ltd',
        name: 'Bright',
        company: 'Brightwater Ltd',
        is_active: true,
        created_at: '2025-02-01T00:00:00Z',
      },
      { id: '5', display_name: 'Evergreen Farms', is_active: false },
    ]
    const { tabs, tab, view, rowNames, headers } = await mountList({
      filteredContacts: handed,
      filterQuery: 'Overdue customers',
      filterTotal: 5,
      keep: 1,
    })
    await until(() => rowNames().length === 2, 'the handed-over rows')
    expect(view.text('contacts-agent-count')).toBe('Overdue customers — 2 of 5')
    expect(view.root.querySelector('tbody')!.textContent).toContain('Bright')
    expect(view.root.querySelector('tbody')!.textContent).toContain('Inactive')
    expect(headers()).not.toContain('Customer no.')
    expect(tabs.getTab('native_contacts', 'list')?.data).toEqual({ keep: 1 })
    expect(tab.id).toBe(tabs.getTab('native_contacts', 'list')?.id)
    expect(await requestsTo(sim, '/api/contacts')).toEqual([])

    view.find('contacts-show-all')!.click()
    await until(() => rowNames().length === 6, 'the server list')
    expect(view.find('contacts-agent-banner')).toBeNull()
  })

  it('without a filter text the banner says the agent filtered it', async () => {
    const { view } = await mountList({ filteredContacts: [{ id: '1', display_name: 'Acme Supplies' }] })
    await until(() => view.text('contacts-agent-count') === 'Filtered by agent — 1', 'the banner')
  })
})
