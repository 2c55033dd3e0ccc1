// Dates and ages as the gateway's tables show them, in the user's locale and time zone.
import { resolveLocale, resolveTimezone } from '@frame/dates/formatDate'
import { relativeAge } from './mcpServers'

type Translate = (key: string, values?: Record<string, unknown>) => string

/** Year, short month, day, hours and minutes; "-" when never. */
export function lastConnectedText(when: string | null | undefined): string {
  const time = when ? Date.parse(when) : NaN
  if (!Number.isFinite(time)) return '-'
  return new Intl.DateTimeFormat(resolveLocale(), {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    timeZone: resolveTimezone(),
  }).format(new Date(time))
}

export function dateTimeText(when: string | null | undefined): string {
  return lastConnectedText(when)
}

/** "just now", "5m ago", "3h ago", else day and short month, then the time. */
export function callTimeText(when: string | null | undefined, t: Translate, now: number = Date.now()): string {
  const age = relativeAge(when, now)
  if (!age) return ''
  if (age.kind === 'justNow') return t('ext_mcp_gateway.justNow')
  if (age.kind === 'minutes') return t('ext_mcp_gateway.minutesAgo', { n: age.n })
  if (age.kind === 'hours') return t('ext_mcp_gateway.hoursAgo', { n: age.n })
  const locale = resolveLocale()
  const timeZone = resolveTimezone()
  const day = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', timeZone }).format(age.date)
  const time = new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', timeZone }).format(age.date)
  return `${day}, ${time}`
}
