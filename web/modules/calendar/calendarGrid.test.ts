import { describe, expect, it } from 'vitest'
import { offsetAt, wallClockArray, workspaceZonePlugin } from './calendarGrid'

type Impl = new (zone: string) => { offsetForArray(a: number[]): number; timestampToArray(ms: number): number[] }
const Zone = (workspaceZonePlugin as unknown as { namedTimeZonedImpl: Impl }).namedTimeZonedImpl

describe('the workspace zone of the grid', () => {
  it.each([
    ['Europe/London', '2025-01-15T12:00:00Z', 0],
    ['Europe/London', '2025-07-15T12:00:00Z', 60],
    ['America/New_York', '2025-01-15T12:00:00Z', -300],
    ['Asia/Kolkata', '2025-01-15T12:00:00Z', 330],
  ])('%s at %s is %s minutes east of UTC', (zone, at, minutes) => {
    expect(offsetAt(Date.parse(at), zone)).toBe(minutes)
  })

  it('turns instants into wall clocks and back, on both sides of a change of offset', () => {
    const zone = new Zone('Europe/Berlin')
    expect(zone.timestampToArray(Date.parse('2025-03-30T00:30:00Z'))).toEqual([2025, 2, 30, 1, 30, 0, 0])
    expect(zone.timestampToArray(Date.parse('2025-03-30T01:30:00Z'))).toEqual([2025, 2, 30, 3, 30, 0, 0])
    expect(zone.offsetForArray([2025, 2, 30, 1, 30])).toBe(60)
    expect(zone.offsetForArray([2025, 2, 30, 3, 30])).toBe(120)
    expect(zone.offsetForArray([2025, 9, 26, 12])).toBe(60)
    expect(wallClockArray(Date.parse('2025-12-31T23:59:59.250Z'), 'UTC')).toEqual([2025, 11, 31, 23, 59, 59, 250])
  })
})
