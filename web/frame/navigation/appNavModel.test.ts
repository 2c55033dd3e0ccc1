import { beforeEach, describe, expect, it } from 'vitest'
import { freshPinia } from '../../core/testing/pinia'
import { useExplorerStore } from '../stores/explorer'
import { useTabsStore } from '../stores/tabs'
import { inboxIcon, operationsItems, shortcutTabs, versionLine } from './appNavModel'
import { useSubExtensionsStore } from './subExtensions'

const WRENVO = {
  extension_id: 'ext_wrenvo',
  index_key: 'jobs',
  label_key: 'ext_wrenvo.jobs.title',
  native_tab_type: 'native_wrenvo_jobs',
  item_tab_type: 'wrenvo_job_item',
  native_sub_items: [
    { id: 'schedule', label_key: 'ext_wrenvo.schedule.title', tab_type: 'native_wrenvo_schedule' },
    { id: 'broken', label_key: 'ext_wrenvo.none' },
  ],
}
const TRADES = {
  extension_id: 'ext_trades',
  index_key: 'trade_jobs',
  fallback: 'Trade jobs',
  native_tab_type: 'native_trades_jobs',
  item_tab_type: 'trades_job_item',
}

function workspace(subs: Record<string, unknown>[]) {
  useExplorerStore().structure = [{ name: 'operations', sub_extensions: subs as never, priority_sub_extension: 'ext_wrenvo' }]
  return { modules: useSubExtensionsStore(), tabs: useTabsStore() }
}

beforeEach(() => {
  localStorage.clear()
  freshPinia()
})

describe('shortcuts', () => {
  it('lists open tabs except those with an item of their own, only the active module’s when there are several', () => {
    const { modules, tabs } = workspace([WRENVO, TRADES])
    for (const [type, id] of [
      ['contact', 7],
      ['inbox', 1],
      ['native_contacts', 'list'],
      ['contacts', 'list'],
      ['settings', 'settings'],
      ['native_dialer', 'list'],
      ['native_personal_assistant', 'personal_assistant'],
      ['wrenvo_job_item', 3],
      ['trades_job_item', 4],
      ['document', 'd-1'],
    ] as const) {
      tabs.openTab(type, id, {}, { preview: false })
    }
    const listed = () => shortcutTabs(tabs.tabs, modules.isTabVisible).map((t) => `${t.type}:${t.resource_id}`)
    expect(listed()).toEqual(['document:d-1', 'wrenvo_job_item:3', 'contact:7'])
    modules.setActive('ext_trades', { focus: false })
    expect(listed()).toEqual(['document:d-1', 'trades_job_item:4', 'contact:7'])
  })

  it('with one module every tab of it is listed', () => {
    const { modules, tabs } = workspace([TRADES])
    tabs.openTab('trades_job_item', 4, {}, { preview: false })
    tabs.openTab('wrenvo_job_item', 3, {}, { preview: false })
    expect(shortcutTabs(tabs.tabs, modules.isTabVisible).map((t) => t.type)).toEqual(['wrenvo_job_item', 'trades_job_item'])
  })
})

describe('operations', () => {
  it('each list view followed by its sub-items that name a tab; only the active module’s when there are several', () => {
    const { modules } = workspace([WRENVO, TRADES])
    const items = operationsItems(modules.subExtensions, modules.activeId)
    expect(items.map((i) => [i.target.type, i.subItems.map((s) => s.target.type)])).toEqual([
      ['native_wrenvo_jobs', ['native_wrenvo_schedule']],
    ])
    expect(items[0].target).toEqual({
      type: 'native_wrenvo_jobs',
      resourceId: 'list',
      data: { name_key: 'ext_wrenvo.jobs.title', entity: 'jobs', extension_id: 'ext_wrenvo', icon: undefined },
    })
    expect(items[0].subItems[0].target).toMatchObject({ resourceId: 'list', data: { extension_id: 'ext_wrenvo' } })
    expect(operationsItems(modules.subExtensions, 'ext_trades').map((i) => [i.target.type, i.fallback])).toEqual([
      ['native_trades_jobs', 'Trade jobs'],
    ])
  })

  it('with one module it is listed whatever is chosen', () => {
    const { modules } = workspace([TRADES])
    expect(operationsItems(modules.subExtensions, null).map((i) => i.target.type)).toEqual(['native_trades_jobs'])
  })
})

describe('inbox icons', () => {
  it.each([
    ['google', 'mdi-google'],
    ['microsoft', 'mdi-microsoft'],
    ['zoho', 'mdi-email-outline'],
    ['platform', 'mdi-email-outline'],
    [undefined, 'mdi-email-outline'],
  ])('%s: %s', (provider, icon) => expect(inboxIcon(provider)).toBe(icon))
})

describe('the version line', () => {
  it.each([
    [
      { isDesktopApp: true, version: '1.5.1053', desktopVersion: '0.5.65', apiVersion: '2.0.1' },
      { key: 'appNav.versionWithApi', version: '0.5.65', api: '2.0.1' },
    ],
    [
      { isDesktopApp: true, version: '1.5.1053', desktopVersion: null, apiVersion: '2.0.1' },
      { key: 'appNav.versionWithApi', version: '1.5.1053', api: '2.0.1' },
    ],
    [
      { isDesktopApp: true, version: '1.5.1053', desktopVersion: '0.5.65', apiVersion: null },
      { key: 'appNav.version', version: '0.5.65' },
    ],
    [
      { isDesktopApp: false, version: '1.5.1053', desktopVersion: '0.5.65', apiVersion: '2.0.1' },
      { key: null, version: '1.5.1053' },
    ],
  ])('%o', (facts, line) => expect(versionLine(facts)).toEqual(line))
})
