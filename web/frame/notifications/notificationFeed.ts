// Live notifications: `.notification.pushed` on the plain tenant channel and
// on the user's own channel both feed the notifications store.
import { listenPrivate } from '../../core/realtime/echo'
import { plainTenantChannel, userTenantChannel } from '../../core/realtime/channelNames'
import { useTenantStore } from '../../core/stores/tenant'
import { useNotificationsStore, type AppNotification } from '../stores/notifications'

export const PUSHED_EVENT = '.notification.pushed'

export function notificationOf(payload: unknown): AppNotification | null {
  const notification = (payload as { notification?: unknown } | null)?.notification
  return notification && typeof notification === 'object' ? (notification as AppNotification) : null
}

/** Listens on both channels; returns the function that stops listening. */
export function startNotificationFeed(): () => void {
  const store = useNotificationsStore()
  const tenant = useTenantStore()
  const push = (payload: unknown) => {
    const notification = notificationOf(payload)
    if (notification) store.pushNotification(notification)
  }
  void store.fetchUnreadCount()
  const channels = [plainTenantChannel(tenant.tenant?.id), tenant.user ? userTenantChannel(tenant.user.id) : null]
  const stops = channels.filter((c): c is string => c !== null).map((channel) => listenPrivate(channel, PUSHED_EVENT, push))
  return () => stops.forEach((stop) => stop())
}
