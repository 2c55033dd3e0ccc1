import { beforeEach, describe, expect, it } from 'vitest'
import { freshPinia } from '../../core/testing/pinia'
import { runSessionEndHooks } from '../../core/session/lifecycle'
import { useExplorerStore } from '../stores/explorer'
import { useTabsStore } from '../stores/tabs'
import { RAIL_EXPANDED_KEY, useSubExtensionsStore } from './subExtensions'

const SUBS = [
  {
    extension_id: 'ext_trades',
    index_key: 'trade_jobs',
    native_tab_type: 'native_trades_jobs',
    item_tab_type: 'trades_job_item',
    parent_fallback: 'Trades',
  },
  {
    extension_id: 'ext_wrenvo',
    index_key: 'jobs',
    native_tab_type: 'native_wrenvo_jobs',
    label_key: 'ext_wrenvo.jobs.title',
    native_sub_items: [{ id: 's', tab_type: 'native_wrenvo_schedule' }],
    parent_label_key: 'ext_wrenvo.title',
    parent_icon: 'mdi-car-wrench',
  },
  { extension_id: 'ext_wrenvo', index_key: 'vehicles', native_tab_type: 'native_wrenvo_vehicles' },
]

function workspace(subs = SUBS, priority: string | null = 'ext_wrenvo') {
  const explorer = useExplorerStore()
  explorer.structure = [{ name: 'contacts' }, { name: 'operations', sub_extensions: subs, priority_sub_extension: priority }]
  explorer.entityTabTypeMap = { jobs: 'wrenvo_job_item' }
  return { modules: useSubExtensionsStore(), tabs: useTabsStore() }
}

beforeEach(() => {
  localStorage.clear()
  freshPinia()
})

describe('module records', () => {
  it('one per module, the priority one first, with every tab type of its entries', () => {
    const { modules } = workspace()
    expect(modules.subExtensions.map((m) => m.id)).toEqual(['ext_wrenvo', 'ext_trades'])
    expect(modules.subExtensions[0]).toMatchObject({
      labelKey: 'ext_wrenvo.title',
      fallback: 'ext_wrenvo',
      icon: 'mdi-car-wrench',
      iconColor: 'primary',
      indexKeys: ['jobs', 'vehicles'],
      overview: { tabType: 'native_wrenvo_jobs', indexKey: 'jobs', labelKey: 'ext_wrenvo.jobs.title' },
    })
    expect(modules.subExtensions[0].tabTypes.sort()).toEqual([
      'native_wrenvo_jobs',
      'native_wrenvo_schedule',
      'native_wrenvo_vehicles',
      'wrenvo_job_item',
    ])
    expect([modules.isMulti, modules.activeId]).toEqual([true, 'ext_wrenvo'])
  })

  it.each([
    ['the data names the module', { type: 'contact', resource_id: '1', data: { extension_id: 'ext_trades' } }, 'ext_trades'],
    ['an extension tab of a module', { type: 'extension', resource_id: 'ext_trades', data: {} }, 'ext_trades'],
    ['a tab type of the module', { type: 'wrenvo_job_item', resource_id: 'j1', data: {} }, 'ext_wrenvo'],
    ['no module', { type: 'contact', resource_id: '1', data: {} }, null],
  ])('owner of a tab when %s', (_case, tab, owner) => {
    const { modules } = workspace()
    expect(modules.ownerOf(tab as never)).toBe(owner)
  })

  it('without modules or with one, every tab is visible', () => {
    const { modules, tabs } = workspace([SUBS[0]])
    const tab = tabs.openTab('native_trades_jobs', 'list')!
    expect([modules.isMulti, modules.isTabVisible(tab)]).toEqual([false, true])
    const none = workspace([], null).modules
    expect([none.activeId, none.active]).toEqual([null, null])
  })
})

describe('switching modules', () => {
  it('a tab of the inactive module is hidden; when it was active the active module’s first tab takes over', () => {
    const { modules, tabs } = workspace()
    const wrenvoTab = tabs.openTab('native_wrenvo_vehicles', 'list')!
    const contact = tabs.openTab('contact', '1')!
    const tradesTab = tabs.openTab('trades_job_item', 't1')!
    expect(modules.isTabVisible(tradesTab)).toBe(false)
    modules.reconcileActiveTab()
    expect(tabs.activeTab?.id).toBe(wrenvoTab.id)
    tabs.setActiveTab(contact.id)
    modules.reconcileActiveTab()
    expect(tabs.activeTab?.id).toBe(contact.id)
  })

  it('with no visible tab left the dashboard shows', () => {
    const { modules, tabs } = workspace()
    tabs.openTab('trades_job_item', 't1')
    modules.reconcileActiveTab()
    expect(tabs.activeTab).toBeNull()
  })

  it('switching from A with tab 5 active to B and back reactivates tab 5', () => {
    const { modules, tabs } = workspace()
    const five = tabs.openTab('wrenvo_job_item', '5')!
    tabs.openTab('native_wrenvo_vehicles', 'list')
    tabs.setActiveTab(five.id)
    modules.setActive('ext_trades')
    expect(tabs.activeTab).toMatchObject({ type: 'native_trades_jobs', resource_id: 'list', data: { extension_id: 'ext_trades' } })
    modules.setActive('ext_wrenvo')
    expect(tabs.activeTab?.id).toBe(five.id)
  })

  it('choosing the active module opens its overview, and resets it when it is already shown', () => {
    const { modules, tabs } = workspace()
    modules.setActive('ext_wrenvo')
    const overview = tabs.activeTab!
    expect(overview).toMatchObject({
      type: 'native_wrenvo_jobs',
      resource_id: 'list',
      data: { entity: 'jobs', name_key: 'ext_wrenvo.jobs.title' },
    })
    modules.setActive('ext_wrenvo')
    expect((overview as { reset_token?: number }).reset_token).toBe(1)
    modules.setActive('nope')
    expect(modules.chosenId).toBe('ext_wrenvo')
  })

  it('focusing a tab of another module makes that module active and closes the tab search', () => {
    const { modules, tabs } = workspace()
    const trades = tabs.openTab('trades_job_item', 't1')!
    tabs.openTab('contact', '1')
    modules.openSearch()
    modules.focusTab(trades.id)
    expect([modules.activeId, tabs.activeTab?.id, modules.searchOpen]).toEqual(['ext_trades', trades.id, false])
  })
})

describe('the session end', () => {
  it('forgets the chosen module, its last tabs and the search, and keeps the rail as it was', () => {
    const { modules, tabs } = workspace()
    tabs.openTab('wrenvo_job_item', '5')
    modules.setActive('ext_trades')
    modules.openSearch()
    modules.setRailExpanded(true)
    expect([modules.chosenId, Object.keys(modules.lastTabBySub)]).toEqual(['ext_trades', ['ext_wrenvo']])
    runSessionEndHooks()
    expect([modules.chosenId, modules.lastTabBySub, modules.searchOpen, modules.railExpanded]).toEqual([null, {}, false, true])
  })
})

describe('the rail', () => {
  it('keeps its expanded state across restarts', () => {
    const { modules } = workspace()
    expect(modules.railExpanded).toBe(false)
    modules.toggleRail()
    expect(localStorage.getItem(RAIL_EXPANDED_KEY)).toBe('1')
    freshPinia()
    expect(useSubExtensionsStore().railExpanded).toBe(true)
  })
})
