import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { coalescedReload } from './coalescedReload'

describe('coalescedReload', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('runs once at once, once more after a burst, and never closer than the gap', async () => {
    const starts: number[] = []
    const reload = coalescedReload(async () => {
      starts.push(Date.now())
    }, 2000)
    const t0 = Date.now()
    for (let i = 0; i < 20; i++) reload()
    await vi.advanceTimersByTimeAsync(0)
    expect(starts.map((t) => t - t0)).toEqual([0])
    await vi.advanceTimersByTimeAsync(5000)
    expect(starts.map((t) => t - t0)).toEqual([0, 2000])
    reload()
    await vi.advanceTimersByTimeAsync(5000)
    expect(starts.map((t) => t - t0)).toEqual([0, 2000, 5000])
  })

  it('goes on after a failed run', async () => {
    let calls = 0
    const reload = coalescedReload(async () => {
      calls++
      throw new Error('offline')
    }, 100)
    reload()
    await vi.advanceTimersByTimeAsync(0)
    reload()
    await vi.advanceTimersByTimeAsync(200)
    expect(calls).toBe(2)
  })
})
