// A done chip goes on its own a few seconds after it is done, but not while
// the pointer is on it: it waits for the pointer to leave, then the full time.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { mountView, type MountedView } from '@core/testing/mountView'
import { freshPinia } from '@core/testing/pinia'
import { AUTO_DISMISS_MS, useAgentNotificationsStore } from '../../modules/agent/stores/agentNotifications'
import AgentNotificationTab from './AgentNotificationTab.vue'

let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
  vi.useRealTimers()
  localStorage.clear()
})

describe('a done progress chip', () => {
  it('stays while hovered, and goes 4 s after the pointer leaves', async () => {
    vi.useFakeTimers()
    const pinia = freshPinia()
    const notifications = useAgentNotificationsStore(pinia)
    view = await mountView(AgentNotificationTab, {}, { pinia })
    notifications.addNotification({ id: 'n-done', agentId: 301, display_text: 'n-done' })
    notifications.updateStatus('n-done', 'done')
    await nextTick()
    const chip = () => view!.find('agent-chip-n-done')
    expect(chip()).not.toBeNull()

    chip()!.dispatchEvent(new MouseEvent('mouseenter'))
    await vi.advanceTimersByTimeAsync(5000)
    expect(chip(), 'kept while hovered').not.toBeNull()

    chip()!.dispatchEvent(new MouseEvent('mouseleave'))
    expect(AUTO_DISMISS_MS).toBe(4000)
    await vi.advanceTimersByTimeAsync(3999)
    expect(chip(), 'a full 4 s after leaving').not.toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    await nextTick()
    expect(chip()).toBeNull()
  })
})
