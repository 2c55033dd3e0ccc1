// Opening a notification from the bell, the tab or a toast: mark it read and
// open the tab it points at.
import { useTabsStore } from '../stores/tabs'
import { useNotificationsStore, type AppNotification } from '../stores/notifications'

export type OpenedFrom = 'bell' | 'toast' | 'tab'

export function openNotification(notification: AppNotification, from: OpenedFrom): void {
  const store = useNotificationsStore()
  if (!notification.read_at) void store.markRead(notification.id)
  if (!notification.action_tab_type) return
  const meta = notification.meta && typeof notification.meta === 'object' ? notification.meta : {}
  const dialer = notification.action_tab_type === 'ext_dialer' || notification.action_tab_type === 'native_dialer'
  const type = from === 'bell' && notification.action_tab_type === 'ext_dialer' ? 'native_dialer' : notification.action_tab_type
  const resource = notification.action_resource_id ?? notification.source_id
  const nameKey = from === 'tab' ? notification.action_label || notification.title : notification.title
  const data: Record<string, unknown> = { name_key: nameKey, ...meta }
  if (dialer) data.initialView = typeof meta.initialView === 'string' ? meta.initialView : 'voicemail'
  useTabsStore().openTab(type, resource ?? '', data)
}
