import { beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPinia } from '../../core/testing/pinia'
import { useTabsStore } from './tabs'

beforeEach(() => {
  freshPinia()
})

const summary = (tabs: ReturnType<typeof useTabsStore>) =>
  tabs.tabs.map((t) => [t.type, t.resource_id, t.order, t.is_active])

describe('opening tabs', () => {
  it('puts a new tab first and active, with the resource id as text', () => {
    const tabs = useTabsStore()
    tabs.openTab('contact', 7, { name: 'Ada' })
    const second = tabs.openTab({ type: 'settings', resourceId: 'settings', data: { initialSection: 'general' } })
    expect(summary(tabs)).toEqual([
      ['settings', 'settings', 0, true],
      ['contact', '7', 1, false],
    ])
    expect(tabs.activeTab).toBe(second)
    expect(second).toMatchObject({ isNew: true, is_preview: false, state: null, data: { initialSection: 'general' } })
  })

  it('focuses an existing tab, merging the new data and ending its preview', () => {
    const tabs = useTabsStore()
    const contact = tabs.openTab('contact', '7', { name: 'Ada', tab: 'notes' })!
    tabs.openTab('settings', 'settings')
    contact.is_preview = true
    const again = tabs.openTab({ type: 'contact', resource_id: 7, data: { tab: 'deals' } })
    expect(again?.id).toBe(contact.id)
    expect(tabs.tabs).toHaveLength(2)
    expect(again).toMatchObject({ is_active: true, is_preview: false, data: { name: 'Ada', tab: 'deals' } })
    expect(tabs.tabs.filter((t) => t.is_active)).toHaveLength(1)
  })

  it('shares one tab between opens that pass no resource id', () => {
    const tabs = useTabsStore()
    tabs.openTab({ type: 'native_dialer' })
    tabs.openTab({ type: 'native_dialer' })
    expect(summary(tabs)).toEqual([['native_dialer', 'undefined', 0, true]])
  })

  it('opens nothing while the tab list is refused', () => {
    const tabs = useTabsStore()
    tabs.$patch({ permissionDenied: true })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(tabs.openTab('settings', 'settings')).toBeNull()
    expect(tabs.tabs).toEqual([])
    expect(warn).toHaveBeenCalledWith('Tabs: Cannot open tab - permission denied')
  })
})

describe('refresh marks', () => {
  it('set and clear the mark of one tab only', () => {
    const tabs = useTabsStore()
    tabs.openTab('inbox', 'list')
    tabs.openTab('inbox', 'other')
    tabs.markTabNeedsRefresh('inbox', 'list')
    tabs.markTabNeedsRefresh('inbox', 'missing')
    expect(tabs.tabs.map((t) => [t.resource_id, t.needsRefresh ?? false])).toEqual([
      ['other', false],
      ['list', true],
    ])
    tabs.clearTabNeedsRefresh('inbox', 'list')
    expect(tabs.getTab('inbox', 'list')?.needsRefresh).toBe(false)
  })
})
