// System notifications: the desktop's notification service inside the shell,
// the browser's notifications outside it. Permission is asked once per page.
import { ref } from 'vue'
import {
  isDesktop,
  nativeErrorMessage,
  notificationPermissionGranted,
  requestNotificationPermission,
  sendNotification,
} from '../bridge/native'

export interface NotifyOptions {
  icon?: string
  sound?: boolean
}

/** null until asked; then the page keeps the answer. */
const permissionGranted = ref<boolean | null>(null)
let asking: Promise<boolean> | null = null

async function askDesktop(): Promise<boolean> {
  try {
    if (await notificationPermissionGranted()) return true
    return (await requestNotificationPermission()) === 'granted'
  } catch (error) {
    console.error('Notification permission error:', nativeErrorMessage(error))
    return false
  }
}

async function askBrowser(): Promise<boolean> {
  if (typeof Notification === 'undefined') return false
  if (Notification.permission === 'granted') return true
  try {
    return (await Notification.requestPermission()) === 'granted'
  } catch {
    return false
  }
}

function permission(): Promise<boolean> {
  if (permissionGranted.value !== null) return Promise.resolve(permissionGranted.value)
  asking ??= (isDesktop ? askDesktop() : askBrowser()).then((granted) => {
    permissionGranted.value = granted
    asking = null
    return granted
  })
  return asking
}

export async function notify(title: string, body = '', options: NotifyOptions = {}): Promise<void> {
  if (!(await permission())) return
  if (isDesktop) {
    try {
      // The host escapes markup in the body: titles and bodies are often server text.
      await sendNotification({
        title,
        body,
        ...(options.icon ? { icon: options.icon } : {}),
        ...(options.sound ? { sound: 'default' } : {}),
      })
    } catch (error) {
      console.error('Notification send error:', nativeErrorMessage(error))
    }
    return
  }
  try {
    new Notification(title, { body, icon: options.icon, silent: !options.sound })
  } catch (error) {
    console.error('Notification send error:', error)
  }
}

export function useDesktopNotifications() {
  return { notify, permissionGranted }
}

export default useDesktopNotifications
