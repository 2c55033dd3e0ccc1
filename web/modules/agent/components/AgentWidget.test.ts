// The agents widget counts the replies under way and the failed ones, and is
// empty when there are neither.
import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mergeExtensionMessages } from '@core/i18n'
import { mountView, type MountedView } from '@core/testing/mountView'
import { freshPinia } from '@core/testing/pinia'
import enUS from '../lang/en-US.json'
import { useAgentNotificationsStore } from '../stores/agentNotifications'
import AgentWidget from './AgentWidget.vue'

mergeExtensionMessages(enUS)
let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
  localStorage.clear()
})

const widget = { id: 'w-agents', type: 'agents', colSpan: 4, rowSpan: 2, visible: true, position: 1 }

describe('the agents widget', () => {
  it('counts queued and working replies as active, shows the failed ones, and is empty without either', async () => {
    const pinia = freshPinia()
    const notifications = useAgentNotificationsStore(pinia)
    view = await mountView(AgentWidget, { widget, skin: 'default' }, { pinia })
    expect(view.find('widget-empty')).not.toBeNull()
    expect(view.find('agent-widget-active')).toBeNull()

    for (const id of ['a', 'b', 'c', 'd']) notifications.addNotification({ id, agentId: 301 })
    notifications.updateStatus('b', 'working')
    notifications.updateStatus('c', 'failed')
    notifications.updateStatus('d', 'done')
    await nextTick()
    expect(view.find('widget-empty')).toBeNull()
    expect(view.text('agent-widget-active')).toBe('2')
    expect(view.text('agent-widget-failed')).toBe('1 failed')

    notifications.removeNotification('a')
    notifications.removeNotification('b')
    await nextTick()
    expect(view.text('agent-widget-active')).toBe('0')
    expect(view.text('agent-widget-failed')).toBe('1 failed')
    notifications.removeNotification('c')
    await nextTick()
    expect(view.find('widget-empty')).not.toBeNull()
  })
})
