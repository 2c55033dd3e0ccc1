// Live notifications: `.notification.pushed` on the plain tenant channel and
// on the user's own channel both feed the notifications store.
import { listenPrivate, plainTenantChannel, userChannel, type StopListening } from '../live/channels'
import { useNotificationsStore, type AppNotification } from '../stores/notifications'

export const PUSHED_EVENT = '.notification.pushed'

export function notificationOf(payload: unknown): AppNotification | null {
  const notification = (payload as { notification?: unknown } | null)?.notification
  return notification && typeof notification === 'object' ? (notification as AppNotification) : null
}

export function startNotificationFeed(): StopListening {
  const store = useNotificationsStore()
  const push = (payload: unknown) => {
    const notification = notificationOf(payload)
    if (notification) store.pushNotification(notification)
  }
  void store.fetchUnreadCount()
  const stops = [listenPrivate(plainTenantChannel(), PUSHED_EVENT, push), listenPrivate(userChannel(), PUSHED_EVENT, push)]
  return () => stops.forEach((stop) => stop())
}
