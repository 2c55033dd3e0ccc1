import { afterEach, describe, expect, it, vi } from 'vitest'
import { eventReload } from './eventReload'

afterEach(() => vi.useRealTimers())

describe('event reloads', () => {
  it('a burst makes one reload after the quiet time; a reload in flight queues one more, never more', async () => {
    vi.useFakeTimers()
    const finishes: (() => void)[] = []
    const run = vi.fn(() => new Promise<void>((resolve) => finishes.push(resolve)))
    const reload = eventReload(run, 400)
    reload()
    await vi.advanceTimersByTimeAsync(300)
    reload()
    await vi.advanceTimersByTimeAsync(399)
    expect(run).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(2)
    expect(run).toHaveBeenCalledTimes(1)

    // while it runs, two more bursts wait as one
    for (let i = 0; i < 2; i += 1) {
      reload()
      await vi.advanceTimersByTimeAsync(400)
    }
    expect(run).toHaveBeenCalledTimes(1)
    finishes.shift()!()
    await vi.advanceTimersByTimeAsync(1)
    expect(run).toHaveBeenCalledTimes(2)
    await vi.advanceTimersByTimeAsync(1000)
    expect(run).toHaveBeenCalledTimes(2)
  })

  it('a stopped reload never runs', async () => {
    vi.useFakeTimers()
    const run = vi.fn(async () => {})
    const reload = eventReload(run, 400)
    reload()
    reload.stop()
    reload()
    await vi.advanceTimersByTimeAsync(1000)
    expect(run).not.toHaveBeenCalled()
  })
})
