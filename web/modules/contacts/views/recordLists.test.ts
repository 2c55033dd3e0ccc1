// The department and group-account list tabs and their dashboard widgets,
// against the simulator.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { useExplorerStore } = await import('@frame/stores/explorer')
const { default: NativeDepartments } = await import('./NativeDepartments.vue')
const { default: NativeGroupAccounts } = await import('./NativeGroupAccounts.vue')
const { default: RecordIndexWidget } = await import('../components/RecordIndexWidget.vue')
const { default: TeamWidget } = await import('../components/TeamWidget.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim, acme } = suite

afterEach(() => document.body.replaceChildren())

async function mountList(component: object) {
  const view = await mountView(component, {}, { pinia: suite.pinia })
  const rows = () =>
    [...view.root.querySelectorAll('tbody tr.v-data-table__tr')].map((tr) =>
      [...tr.querySelectorAll('td')].map((td) => td.textContent?.trim()),
    )
  const headers = () => [...view.root.querySelectorAll('thead th')].map((th) => th.textContent?.trim())
  return { view, rows, headers }
}

describe('the list tabs', () => {
  it.each([
    [
      'departments',
      NativeDepartments,
      '/api/departments',
      ['Name', 'Members', 'Created'],
      [
        ['Engineering', '0', 'Jan 15, 2025'],
        ['Sales', '0', 'Jan 15, 2025'],
      ],
      { type: 'department', resource_id: 'dep-1', data: { name: 'Engineering' } },
      { type: 'department', resource_id: 'new', data: { name_key: 'departments.new', isNew: true } },
      'native-departments',
    ],
    [
      'group accounts',
      NativeGroupAccounts,
      '/api/group-accounts',
      ['Name', 'Contacts', 'Created'],
      [['Northwind Group', '0', 'Jan 20, 2025']],
      { type: 'group_account', resource_id: 'ga-1', data: { name: 'Northwind Group' } },
      { type: 'group_account', resource_id: 'new', data: { name_key: 'groupAccounts.new', isNew: true } },
      'native-group-accounts',
    ],
  ])(
    '%s: 25 a page, sorted by a header, a row and "new" opening tabs',
    async (_what, component, path, heads, firstRows, opened, created, testId) => {
      const { view, rows, headers } = await mountList(component)
      await until(() => rows().length === firstRows.length, 'the rows')
      await until(() => headers()[1] === heads[1], 'the area texts')
      expect(headers()).toEqual(heads)
      expect(rows()).toEqual(firstRows)
      const first = new URLSearchParams(String((await requestsTo(sim, path))[0].query))
      expect([first.get('per_page'), first.get('page'), first.get('sort')]).toEqual(['25', '1', null])

      view.root.querySelectorAll<HTMLElement>('thead th')[1].click()
      await vi.waitFor(async () =>
        expect(new URLSearchParams(String((await requestsTo(sim, path)).at(-1)!.query)).get('sort')).toBe(
          heads[1] === 'Members' ? 'members_count' : 'contacts_count',
        ),
      )

      const tabs = useTabsStore(suite.pinia)
      view.root.querySelector<HTMLElement>('tbody tr.v-data-table__tr')!.click()
      expect(tabs.activeTab).toMatchObject(opened)
      view.find(`${testId}-new`)!.click()
      expect(tabs.activeTab).toMatchObject(created)
    },
  )

  it('shows a failed load as such', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/group-accounts', status: 500, count: 1 })
    const { view } = await mountList(NativeGroupAccounts)
    await until(() => view.find('native-group-accounts-error'), 'the error')
  })
})

describe('the department, group-account and team widgets', () => {
  const widget = (type: string) => ({ id: `w-${type}`, type, colSpan: 4, rowSpan: 2, visible: true, position: 5 })

  it.each([
    [
      RecordIndexWidget,
      'departments',
      '2',
      'sal',
      ['Sales'],
      { type: 'department', resource_id: 'dep-2', data: { id: 'dep-2', name: 'Sales' } },
    ],
    [
      RecordIndexWidget,
      'group_accounts',
      '1',
      'north',
      ['Northwind Group'],
      { type: 'group_account', resource_id: 'ga-1', data: { id: 'ga-1', name: 'Northwind Group' } },
    ],
    [
      TeamWidget,
      'team',
      String(acme.users.length),
      'grace',
      ['Grace Owner'],
      { type: 'user', resource_id: '12', data: { name: 'Grace Owner', email: 'grace@acme.test', isTeamMember: true } },
    ],
  ])('%#: counts the index, searches it by name and opens a hit', async (component, type, count, search, hits, opened) => {
    const view = await mountView(component, { widget: widget(type), skin: 'default' }, { pinia: suite.pinia })
    await useExplorerStore(suite.pinia).initialize()
    await until(() => view.text('index-widget-count') === count, 'the count of the index')
    const input = view.find('index-widget-search')!.querySelector('input')!
    input.value = search
    input.dispatchEvent(new Event('input'))
    await nextTick()
    const shown = () => [...document.querySelectorAll<HTMLElement>('[data-testid="index-widget-hit"]')]
    expect(shown().map((h) => h.textContent?.trim())).toEqual(hits)
    shown()[0].click()
    expect(useTabsStore(suite.pinia).activeTab).toMatchObject(opened)
  })
})
