import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { signInTo, userOf } = await import('../testing/signedIn')
const { useNotificationsStore, QUEUE_LIMIT } = await import('../stores/notifications')
const { useTenantStore } = await import('../../core/stores/tenant')
const { runSessionEndHooks } = await import('../../core/session/lifecycle')
const { badgeCount, dayGroupOf, notificationAge } = await import('./relativeTime')
const { ToastTimers, isUrgentToast } = await import('./toastTimers')

const { sim, acme } = await simulatorSuite({ clearStorage: true })

const pushed = (id: string | number, extra: Record<string, unknown> = {}) => ({ id, title: `N ${id}`, body: 'b', type: 'user', ...extra })

describe('loading from the server', () => {
  it.each([
    ['all', 3, ''],
    ['unread', 2, '&unread_only=true'],
    ['urgent', 1, '&type=urgent'],
  ] as const)('filter %s loads its first page with the matching query', async (filter, count, query) => {
    await signInTo(sim, acme, userOf(acme, 'carl@acme.test'))
    const store = useNotificationsStore()
    await store.setFilter(filter)
    expect(store.notifications).toHaveLength(count)
    expect(store.unreadCount).toBe(2)
    expect(store.hasMore).toBe(false)
    const [request] = (await requestsTo(sim, '/api/notifications')).slice(-1)
    expect(request.query).toBe(`?page=1&per_page=30${query}`)
  })

  it('marks read and dismisses on the server and locally; nothing more once there are no pages', async () => {
    await signInTo(sim, acme, userOf(acme, 'carl@acme.test'))
    const store = useNotificationsStore()
    await store.fetchNotifications(true)
    const [firstUnread, secondUnread] = store.unreadNotifications
    await store.markRead(firstUnread.id)
    expect(store.unreadCount).toBe(1)
    expect(firstUnread.read_at).toBeTruthy()
    await store.dismiss(secondUnread.id)
    expect(store.notifications.map((n) => n.id)).not.toContain(secondUnread.id)
    expect(store.unreadCount).toBe(0)

    const fresh = useNotificationsStore()
    fresh.$reset()
    await fresh.fetchUnreadCount()
    expect(fresh.unreadCount).toBe(0)
    await fresh.fetchNotifications()
    const calls = (await requestsTo(sim, '/api/notifications')).length
    await fresh.fetchNotifications()
    expect((await requestsTo(sim, '/api/notifications')).length).toBe(calls)
  })

  it('keeps its state when the server fails', async () => {
    await signInTo(sim, acme)
    const store = useNotificationsStore()
    await store.fetchNotifications(true)
    await sim.control('POST', '/control/faults', { path: '/api/notifications*', status: 500 })
    const before = store.unreadCount
    await store.markAllRead()
    await store.markRead(store.notifications[0].id)
    expect(store.unreadCount).toBe(before)
    expect(store.notifications.filter((n) => !n.read_at)).toHaveLength(before)
  })

  it('a session’s list, count and toasts end with it', async () => {
    await signInTo(sim, acme, userOf(acme, 'carl@acme.test'))
    const store = useNotificationsStore()
    await store.fetchNotifications(true)
    store.pushNotification(pushed('late'))
    runSessionEndHooks()
    expect([store.notifications, store.unreadCount, store.toastQueue, store.currentPage]).toEqual([[], 0, [], 1])
  })
})

describe('live arrival', () => {
  beforeEach(() => {
    useTenantStore().setUser({ id: 7, name: 'Ada' })
  })

  it('ignores its own notification when the creator is excluded, and counts a repeat once', () => {
    const store = useNotificationsStore()
    store.pushNotification(pushed(1, { created_by: 7, meta: { exclude_creator: true } }))
    store.pushNotification(pushed(2, { created_by: '7' }))
    store.pushNotification(pushed(2, { title: 'Changed', created_by: '7' }))
    expect(store.notifications.map((n) => [n.id, n.title])).toEqual([[2, 'Changed']])
    expect(store.unreadCount).toBe(1)
    expect(store.toastQueue.map((t) => t.id)).toEqual([2])
  })

  it('read or dismissed arrivals join the list without a toast', () => {
    const store = useNotificationsStore()
    store.pushNotification(pushed(3, { read_at: '2024-01-01T00:00:00Z' }))
    store.pushNotification(pushed(4, { dismissed_at: '2024-01-01T00:00:00Z' }))
    expect(store.notifications).toHaveLength(2)
    expect(store.unreadCount).toBe(1)
    expect(store.toastQueue).toEqual([])
  })

  it('ephemeral ones only toast, once; milestones also reach the bell list; dismissing calls no server', async () => {
    const store = useNotificationsStore()
    store.pushNotification({ id: 'eph-1', ephemeral: true, type: 'user', data: { title: 'Built', milestone: 'build_complete' } })
    store.pushNotification({ id: 'eph-1', ephemeral: true, type: 'user', data: { title: 'Built', milestone: 'build_complete' } })
    store.pushNotification({ id: 'x-9', ephemeral: true, title: 'Hi' })
    expect(store.notifications).toEqual([])
    expect(store.toastQueue.map((t) => t.id)).toEqual(['eph-1', 'x-9'])
    expect(store.recentMilestones.map((m) => [m.id, m.read])).toEqual([
      ['eph-1', false],
      ['eph-1', false],
    ])
    expect(store.bellUnreadCount).toBe(2)
    await store.dismiss('eph-1')
    await store.markRead('eph-1')
    expect(store.toastQueue.map((t) => t.id)).toEqual(['x-9'])
  })

  it(`keeps at most ${QUEUE_LIMIT} toasts, dropping the oldest`, () => {
    const store = useNotificationsStore()
    for (let i = 1; i <= QUEUE_LIMIT + 5; i++) store.pushNotification(pushed(i))
    expect(store.toastQueue).toHaveLength(QUEUE_LIMIT)
    expect(store.toastQueue[0].id).toBe(6)
    expect(store.unreadCount).toBe(QUEUE_LIMIT + 5)
  })
})

describe('the developer milestones', () => {
  it('load from the server as "db-" ids and mark read there', async () => {
    await signInTo(sim, acme)
    const store = useNotificationsStore()
    await store.fetchDeveloperNotifications()
    expect(store.recentMilestones).toMatchObject([
      { id: 'db-501', db_id: 501, read: false, data: { title: 'Build finished', milestone: 'build_complete' } },
    ])
    expect(store.bellUnreadCount).toBe(1)
    await store.markBellOneRead('db-501')
    expect(store.bellUnreadCount).toBe(0)
    const [put] = await requestsTo(sim, '/api/developer/notifications/501')
    expect(put).toMatchObject({ method: 'PUT', body: { action: 'mark_read' } })
  })
})

describe('texts', () => {
  // The count is passed as the plural choice too, so the message picks its form.
  const t = ((key: string, params?: Record<string, unknown>, plural?: number) =>
    `${key}${params ? `:${params.n}` : ''}${plural === undefined ? '' : `#${plural}`}`) as never
  const now = Date.parse('2025-03-10T12:00:00Z')
  it.each([
    [30_000, 'ext_notifications.justNow'],
    [5 * 60_000, 'ext_notifications.minutesAgo:5#5'],
    [59 * 60_000, 'ext_notifications.minutesAgo:59#59'],
    [3 * 3_600_000, 'ext_notifications.hoursAgo:3#3'],
    [2 * 86_400_000, 'ext_notifications.daysAgo:2#2'],
  ])('an age of %i ms reads %s', (age, text) => {
    expect(notificationAge(t, new Date(now - age).toISOString(), now)).toBe(text)
  })

  it('a week or more shows the date', () => {
    const at = new Date(now - 8 * 86_400_000)
    expect(notificationAge(t, at.toISOString(), now)).toBe(at.toLocaleDateString())
  })

  it.each([
    ['2025-03-10T00:30:00', 'today'],
    ['2025-03-09T23:59:00', 'yesterday'],
    ['2025-03-09T00:00:00', 'yesterday'],
    ['2025-03-08T23:59:00', 'earlier'],
  ])('%s groups as %s on the evening of 10 March', (at, group) => {
    expect(dayGroupOf(at, new Date('2025-03-10T21:00:00'))).toBe(group)
  })

  it.each([
    [0, '0'],
    [99, '99'],
    [120, '99+'],
  ])('badge for %i is %s', (count, text) => expect(badgeCount(count)).toBe(text))
})

describe('toast timers', () => {
  it('a toast leaves after 8 s; hovering at 5 s leaves it 3 s after the pointer goes', () => {
    vi.useFakeTimers()
    try {
      const expired: string[] = []
      const timers = new ToastTimers((id) => expired.push(id))
      timers.start('a')
      timers.start('b')
      vi.advanceTimersByTime(5000)
      timers.pause('b')
      vi.advanceTimersByTime(3000)
      expect(expired).toEqual(['a'])
      vi.advanceTimersByTime(60_000)
      expect(expired).toEqual(['a'])
      timers.resume('b')
      vi.advanceTimersByTime(2999)
      expect(expired).toEqual(['a'])
      vi.advanceTimersByTime(1)
      expect(expired).toEqual(['a', 'b'])
      timers.start('c')
      timers.clearAll()
      vi.advanceTimersByTime(10_000)
      expect(expired).toEqual(['a', 'b'])
    } finally {
      vi.useRealTimers()
    }
  })

  it.each([
    [{ type: 'urgent', priority: 'normal' }, true],
    [{ type: 'user', priority: 'high' }, true],
    [{ type: 'user', priority: 'critical' }, true],
    [{ type: 'everyone', priority: 'normal' }, false],
  ])('%o stays until acted on: %s', (fields, urgent) => expect(isUrgentToast({ id: 1, ...fields })).toBe(urgent))
})
