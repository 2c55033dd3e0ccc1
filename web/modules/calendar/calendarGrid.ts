// The workspace's time zone for the calendar grid, worked out with the
// browser's own zone data (the grid has no named zones of its own).
import { createPlugin } from '@fullcalendar/core'
import { NamedTimeZoneImpl } from '@fullcalendar/core/internal'

const formatters = new Map<string, Intl.DateTimeFormat>()

function formatter(zone: string): Intl.DateTimeFormat {
  let f = formatters.get(zone)
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    })
    formatters.set(zone, f)
  }
  return f
}

/** The wall clock of an instant in a zone: [year, month (0-11), day, hours, minutes, seconds, ms]. */
export function wallClockArray(ms: number, zone: string): number[] {
  const parts: Record<string, number> = {}
  for (const p of formatter(zone).formatToParts(new Date(ms))) if (p.type !== 'literal') parts[p.type] = Number(p.value)
  const ms3 = ((ms % 1000) + 1000) % 1000
  return [parts.year, parts.month - 1, parts.day, parts.hour === 24 ? 0 : parts.hour, parts.minute, parts.second, ms3]
}

/** Minutes east of UTC of a zone at an instant. */
export function offsetAt(ms: number, zone: string): number {
  const a = wallClockArray(ms, zone)
  return Math.round((Date.UTC(a[0], a[1], a[2], a[3], a[4], a[5], a[6]) - ms) / 60_000)
}

class WorkspaceZone extends NamedTimeZoneImpl {
  offsetForArray(a: number[]): number {
    const wall = Date.UTC(a[0], a[1] ?? 0, a[2] ?? 1, a[3] ?? 0, a[4] ?? 0, a[5] ?? 0, a[6] ?? 0)
    // Two steps settle on the offset of that wall-clock time, also next to a change of offset.
    const first = offsetAt(wall, this.timeZoneName)
    return offsetAt(wall - first * 60_000, this.timeZoneName)
  }

  timestampToArray(ms: number): number[] {
    return wallClockArray(ms, this.timeZoneName)
  }
}

export const workspaceZonePlugin = createPlugin({ name: 'workspace-zone', namedTimeZonedImpl: WorkspaceZone })
