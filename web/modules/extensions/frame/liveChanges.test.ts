import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createLiveRefresh, liveIndexName, type LiveTarget } from './liveChanges'

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
})

function target(over: Partial<Record<keyof LiveTarget | 'refreshOk', unknown>> = {}) {
  const calls = { refresh: [] as unknown[], remount: 0 }
  let editing = (over.isEditing as boolean | undefined) ?? false
  const t: LiveTarget = {
    mounted: () => (over.mounted as boolean | undefined) ?? true,
    hasRefresh: () => (over.hasRefresh as boolean | undefined) ?? false,
    hasSubscriptions: () => (over.hasSubscriptions as boolean | undefined) ?? false,
    refresh: async (event) => {
      calls.refresh.push(event)
      return (over.refreshOk as boolean | undefined) ?? true
    },
    isEditing: () => editing,
    remount: () => {
      calls.remount += 1
    },
  }
  return { t, calls, stopEditing: () => (editing = false) }
}

describe('live changes of an extension view', () => {
  it('gives a burst one refresh, with its last event, once the changes have been quiet for a second', async () => {
    const { t, calls } = target({ hasRefresh: true })
    const live = createLiveRefresh(t)
    live.schedule({ record_id: 1 })
    await vi.advanceTimersByTimeAsync(400)
    live.schedule({ record_id: 2 })
    await vi.advanceTimersByTimeAsync(400)
    live.schedule({ record_id: 3 })
    await vi.advanceTimersByTimeAsync(999)
    expect(calls.refresh).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(calls.refresh).toEqual([{ record_id: 3 }])
    expect(calls.remount).toBe(0)
  })

  it.each([
    ['remounts a bundle without refresh', {}, 1],
    ['remounts when the refresh fails', { hasRefresh: true, refreshOk: false }, 1],
    ['leaves a bundle that keeps itself current through its subscriptions', { hasSubscriptions: true }, 0],
    ['refreshes a subscribed bundle that also has refresh', { hasSubscriptions: true, hasRefresh: true }, 0],
    ['does nothing before the bundle is mounted', { mounted: false }, 0],
  ])('%s', async (_case, over, remounts) => {
    const { t, calls } = target(over)
    createLiveRefresh(t).schedule({ record_id: 1 })
    await vi.advanceTimersByTimeAsync(1000)
    expect(calls.remount).toBe(remounts)
  })

  it('holds a remount while the user types in the bundle, and goes ahead once the focus leaves', async () => {
    const { t, calls, stopEditing } = target({ isEditing: true })
    const live = createLiveRefresh(t)
    live.schedule({ record_id: 7 })
    await vi.advanceTimersByTimeAsync(5000)
    expect(calls.remount).toBe(0)
    stopEditing()
    live.focusLeft()
    await vi.advanceTimersByTimeAsync(1000)
    expect(calls.remount).toBe(1)
    live.focusLeft()
    await vi.advanceTimersByTimeAsync(2000)
    expect(calls.remount).toBe(1)
  })

  it('drops a pending change when the view goes', async () => {
    const { t, calls } = target()
    const live = createLiveRefresh(t)
    live.schedule({})
    live.stop()
    await vi.advanceTimersByTimeAsync(2000)
    expect(calls.remount).toBe(0)
  })

  it.each([
    [{ table: 'ext_travel_planner_requests' }, 'ext_travel', 'planner_requests'],
    [{ table: 'ext_dialer_sms_messages' }, 'ext_dialer', 'sms_messages'],
    [{}, 'ext_dialer', 'dialer'],
    [{ table: 'plain' }, 'ext_dialer', 'dialer'],
    [null, 'ext_jobs', 'jobs'],
  ])('%j of %s touches the index %s', (payload, id, name) => expect(liveIndexName(payload, id)).toBe(name))
})
