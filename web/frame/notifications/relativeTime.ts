// "Just Now", "{n} minutes ago" ... for notification lists; a week or more
// shows the local date.
import type { ComposerTranslation } from 'vue-i18n'

const MINUTE = 60_000
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR

export function notificationAge(t: ComposerTranslation, at: string | null | undefined, now = Date.now()): string {
  if (!at) return ''
  const time = new Date(at).getTime()
  if (Number.isNaN(time)) return ''
  const age = Math.max(0, now - time)
  if (age < MINUTE) return t('ext_notifications.justNow')
  const count = (key: string, n: number) => t(key, { n }, n)
  if (age < HOUR) return count('ext_notifications.minutesAgo', Math.floor(age / MINUTE))
  if (age < DAY) return count('ext_notifications.hoursAgo', Math.floor(age / HOUR))
  if (age < 7 * DAY) return count('ext_notifications.daysAgo', Math.floor(age / DAY))
  return new Date(time).toLocaleDateString()
}

/** "99+" above 99. */
export const badgeCount = (count: number): string => (count > 99 ? '99+' : String(count))

export type DayGroup = 'today' | 'yesterday' | 'earlier'

/** The list group by local calendar day. */
export function dayGroupOf(at: string | null | undefined, now = new Date()): DayGroup {
  const time = at ? new Date(at) : now
  const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
  const diff = Math.round((day(now) - day(time)) / 86_400_000)
  return diff <= 0 ? 'today' : diff === 1 ? 'yesterday' : 'earlier'
}
