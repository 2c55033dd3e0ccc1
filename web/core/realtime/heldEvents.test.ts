// How long a joined channel's events are kept for listeners that come later.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { endHolds, HOLD_MS, heldBefore, holdEvents, holdMark } from './heldEvents'

function fakeChannel() {
  const globals = new Set<(event: string, data: unknown) => void>()
  return {
    subscription: {
      bind_global: (cb: (event: string, data: unknown) => void) => globals.add(cb),
      unbind_global: (cb: (event: string, data: unknown) => void) => globals.delete(cb),
    },
    emit: (event: string, data: unknown) => globals.forEach((cb) => cb(event, data)),
    globals,
  }
}

afterEach(() => {
  endHolds()
  vi.useRealTimers()
})

describe('held events', () => {
  it('are those of the named event before the mark, without the library’s own', () => {
    const channel = fakeChannel()
    holdEvents(channel)
    holdEvents(channel)
    expect(channel.globals.size).toBe(1)
    channel.emit('pusher_internal:subscription_succeeded', {})
    channel.emit('notification.pushed', { n: 1 })
    channel.emit('branding.updated', {})
    channel.emit('notification.pushed', { n: 2 })
    const mark = holdMark()
    channel.emit('notification.pushed', { n: 3 })
    expect(heldBefore(channel, '.notification.pushed', mark)).toEqual([{ n: 1 }, { n: 2 }])
    expect(heldBefore(channel, 'notification.pushed', mark)).toEqual([])
  })

  it('are dropped, and no more are kept, once the hold time has passed', () => {
    vi.useFakeTimers()
    const channel = fakeChannel()
    holdEvents(channel)
    channel.emit('notification.pushed', { n: 1 })
    vi.advanceTimersByTime(HOLD_MS)
    expect(channel.globals.size).toBe(0)
    expect(heldBefore(channel, '.notification.pushed', holdMark())).toEqual([])
  })

  it('are dropped at once when the session ends, and a channel joined again is kept anew', () => {
    const channel = fakeChannel()
    holdEvents(channel)
    channel.emit('notification.pushed', { n: 1 })
    endHolds()
    expect(channel.globals.size).toBe(0)
    expect(heldBefore(channel, '.notification.pushed', holdMark())).toEqual([])
    const again = fakeChannel()
    holdEvents(again)
    again.emit('notification.pushed', { n: 2 })
    expect(heldBefore(again, '.notification.pushed', holdMark())).toEqual([{ n: 2 }])
  })

  it('are not kept for a channel without the library’s subscription', () => {
    const channel = {}
    holdEvents(channel)
    expect(heldBefore(channel, '.x', holdMark())).toEqual([])
  })
})
