// Message times as the views write them: the time for today, else the day
// (with the time in a channel).
import { resolveLocale } from '@frame/dates/formatDate'
import { isToday, tsSeconds } from './slackMessages'

const TIME: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' }

export function messageTime(ts: string, now = new Date()): string {
  const seconds = tsSeconds(ts)
  const date = new Date(seconds * 1000)
  const parts: Intl.DateTimeFormatOptions = isToday(seconds, now) ? TIME : { month: 'short', day: 'numeric', ...TIME }
  return new Intl.DateTimeFormat(resolveLocale(), parts).format(date)
}

export function recentTime(ts: string, now = new Date()): string {
  const seconds = tsSeconds(ts)
  const parts: Intl.DateTimeFormatOptions = isToday(seconds, now) ? TIME : { month: 'short', day: 'numeric' }
  return new Intl.DateTimeFormat(resolveLocale(), parts).format(new Date(seconds * 1000))
}

export function dayText(day: Date): string {
  return new Intl.DateTimeFormat(resolveLocale(), { weekday: 'long', month: 'long', day: 'numeric' }).format(day)
}
