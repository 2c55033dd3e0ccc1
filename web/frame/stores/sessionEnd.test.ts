// Ending a session through the tenant store resets the frame's stores and
// every area that registered, in their turn, even when one reset fails.
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineStore } from 'pinia'
import { FakeHost } from '../../core/testing/fakeHost'
import { freshPinia } from '../../core/testing/pinia'

new FakeHost().install()
const { onSessionEnd, SessionOrder } = await import('@core/session/lifecycle')
const { useTenantStore } = await import('@core/stores/tenant')
const { useTabsStore } = await import('./tabs')
const { useExplorerStore } = await import('./explorer')
const { useDashboardStore } = await import('./dashboard')

// An area as a later one registers itself: its own store, reset at session end.
const useNotesStore = defineStore('notes', { state: () => ({ notes: [] as string[] }) })
const broken = vi.fn(() => {
  throw new Error('boom')
})
const unregister = [
  onSessionEnd('notes', () => useNotesStore().$reset()),
  // Between the frame's stores and the areas, so both sides of it show.
  onSessionEnd('broken', broken, SessionOrder.frame),
]
afterAll(() => unregister.forEach((remove) => remove()))

beforeEach(() => {
  freshPinia()
  localStorage.clear()
  broken.mockClear()
})
afterEach(() => vi.restoreAllMocks())

describe('session end', () => {
  it.each(['logout', 'clearAuth', 'prepareForNewSession'] as const)('%s resets every registered store in turn', (action) => {
    const tenant = useTenantStore()
    tenant.$patch({ token: 'tok', user: { id: 7 } })
    const tabs = useTabsStore()
    const explorer = useExplorerStore()
    const dashboard = useDashboardStore()
    const notes = useNotesStore()
    tabs.openTab('settings', 'settings')
    explorer.$patch({ initialized: true })
    dashboard.$patch({ loaded: true, widgets: [{ id: 'agents', type: 'agents', colSpan: 4, position: 0 }] })
    notes.$patch({ notes: ['kept from the last user'] })
    const resets = [tabs, explorer, dashboard].map((store) => vi.spyOn(store, '$reset'))
    const notesReset = vi.spyOn(notes, '$reset')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})

    tenant[action]()

    expect([tabs.tabs, explorer.initialized, dashboard.loaded, dashboard.widgets, notes.notes]).toEqual([[], false, false, [], []])
    const turns = [...resets, broken, notesReset].map((spy) => spy.mock.invocationCallOrder)
    expect(turns.every((calls) => calls.length === 1)).toBe(true)
    const flat = turns.map(([at]) => at)
    expect(flat).toEqual([...flat].sort((a, b) => a - b))
    expect(warn).toHaveBeenCalledWith('Session end hook "broken" failed:', 'boom')
  })

  it('no longer runs a reset once it is unregistered', () => {
    const once = vi.fn()
    const remove = onSessionEnd('once', once)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    useTenantStore().logout()
    remove()
    useTenantStore().logout()
    expect(once).toHaveBeenCalledTimes(1)
  })
})
