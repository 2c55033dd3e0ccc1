import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import { requestsTo } from '../../../core/testing/simulator'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('../../../core/realtime/echo')
await loadRealtimeLibrary()
const { useTenantStore } = await import('../../../core/stores/tenant')
const { signInTo } = await import('../../../core/testing/session')
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { useExplorerStore } = await import('../explorer')
const { useInboxStore } = await import('../../../modules/inbox/stores/inbox')
const { useTasksStore } = await import('../../../modules/tasks/stores/tasks')

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' } })

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'info').mockImplementation(() => {})
})

afterEach(() => {
  useExplorerStore().$reset()
})

const T = (name: string) => `private-tenant.acme_db.${name}`
const push = (channel: string, event: string, data?: unknown) =>
  sim.control('POST', '/control/events', { channel, event, data }) as Promise<{ delivered: number }>

async function channels(): Promise<string[]> {
  const id = window.Echo!.socketId()
  return ((await sim.control('GET', `/control/sockets/${id}`)) as { channels: string[] }).channels
}

/** Signed in as Ada (user 7) with the index loaded and its channels joined. */
async function live() {
  await signInTo(sim, acme, acme.users[0])
  // as the session start does: the realtime client first, then the index
  initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
  const explorer = useExplorerStore()
  await explorer.initialize()
  expect(explorer.subscribeToUpdates()).toBe(true)
  await vi.waitFor(
    async () => expect(await channels()).toEqual(expect.arrayContaining([T('contacts'), T('user.7'), T('extension.ext_demo')])),
    { timeout: 5000 },
  )
  return explorer
}

describe('joining', () => {
  it('joins every index channel once: per-tenant, the user channel, the plain tenant channel and module channels', async () => {
    const explorer = await live()
    expect(explorer.subscribeToUpdates()).toBe(true)
    const joined = await channels()
    for (const name of [
      'contacts',
      'tasks',
      'documents',
      'departments',
      'group-accounts',
      'inboxes',
      'deals',
      'hiring_candidates',
      'blog',
      'wrenvo',
      'todo_lists',
      'mcp_servers',
      'travel',
      'accounting',
      'user.7',
      'extension.ext_whatsapp',
    ]) {
      expect(joined, name).toContain(T(name))
    }
    expect(joined).toContain('private-tenant.acme--test')
    expect(new Set(joined).size).toBe(joined.length)
  })

  it('joins by itself once the client it started from the index has connected, and when a token is set', async () => {
    await signInTo(sim, acme, acme.users[0])
    window.Echo?.disconnect()
    window.Echo = undefined
    const explorer = useExplorerStore()
    await explorer.initialize()
    await vi.waitFor(async () => expect(await channels()).toContain(T('contacts')), { timeout: 5000 })

    explorer.unsubscribeFromUpdates()
    expect(explorer.isSubscribed()).toBe(false)
    useTenantStore().setToken(useTenantStore().token)
    await vi.waitFor(() => expect(explorer.isSubscribed()).toBe(true), { timeout: 10_000 })
  })

  it('does not subscribe after a refused index or without a client', async () => {
    const explorer = useExplorerStore()
    expect(explorer.subscribeToUpdates()).toBe(false)
    explorer.permissionDenied = true
    expect(explorer.subscribeToUpdates()).toBe(false)
  })
})

describe('pushed changes', () => {
  it('a created contact is inserted only when the user may see it; an update marked invisible removes it', async () => {
    const explorer = await live()
    await push(T('contacts'), '.contact.created', {
      display_entry: { id: '80', display_name: 'Zed Hidden' },
      sharing: { is_shared_with_everyone: false, owner_id: 3, shared_user_ids: [12] },
    })
    await push(T('contacts'), '.contact.created', {
      display_entry: { id: '81', display_name: 'Apex Co', is_customer: true },
      sort_key: 'aaa',
      sharing: { is_shared_with_everyone: false, owner_id: 3, shared_user_ids: [7] },
    })
    await vi.waitFor(() => expect(explorer.indexes.contacts.items[0]).toMatchObject({ id: '81', sort_key: 'aaa' }))
    expect(explorer.indexes.contacts.items.some((c) => c.id === '80')).toBe(false)
    expect(explorer.indexes.customers.items[0].id).toBe('81')
    await push(T('contacts'), '.contact.updated', { display_entry: { id: '81', display_name: 'Apex Co' }, visible: false })
    await vi.waitFor(() => expect(explorer.indexes.contacts.items.some((c) => c.id === '81')).toBe(false))
    expect(explorer.indexes.customers.items.some((c) => c.id === '81')).toBe(false)
  })

  it('a task moving to completed changes its status list; the task store follows its own channel', async () => {
    const explorer = await live()
    const tasks = useTasksStore()
    await vi.waitFor(() => expect(tasks._subscribed).toBe(true))
    await push(T('tasks'), '.task.updated', { display_entry: { id: 't-1', display_name: 'Audit supplier invoices', status: 'completed' } })
    await vi.waitFor(() => expect(explorer.indexes.tasks.completed_count).toBe(2))
    expect(explorer.indexes.tasks.running_items?.map((t) => t.id)).toEqual(['t-5'])
    await vi.waitFor(() => expect(tasks.tasks.find((t) => t.id === 't-1')?.status).toBe('completed'))
  })

  it('mail for an inbox sets its unread count and tells the page', async () => {
    await live()
    const inbox = useInboxStore()
    await inbox.loadInboxes()
    const heard: unknown[] = []
    window.addEventListener('vask:inbox-mail-received', (e) => heard.push((e as CustomEvent).detail))
    await push(T('inboxes'), '.inbox.mail.received', { message: { id: 'm1' }, unread: 4 })
    await vi.waitFor(() => expect(inbox.getInboxById('platform')?.unread).toBe(4))
    expect(heard).toEqual([{ message: { id: 'm1' }, unread: 4 }])
  })

  it('a change of a module’s data refreshes its badge counts once', async () => {
    await live()
    for (let i = 0; i < 3; i++) await push(T('extension.ext_demo'), '.extension.data.created', { table: 'demo_items', record_id: i })
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/init/extension-counts/ext_demo')).toHaveLength(1), { timeout: 3000 })
    await new Promise((resolve) => setTimeout(resolve, 900))
    expect(await requestsTo(sim, '/api/init/extension-counts/ext_demo')).toHaveLength(1)
  })

  it('an administrator removing a module loads the index again and the installed modules', async () => {
    const explorer = await live()
    await sim.control('DELETE', '/control/requests')
    await push('private-tenant.acme--test', '.extensions.changed', { removed: ['ext_demo'] })
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/installed-extensions')).toHaveLength(1), { timeout: 5000 })
    expect(await requestsTo(sim, '/api/init')).toHaveLength(1)
    expect(explorer.initialized).toBe(true)
  })
})

describe('stopping', () => {
  it('removes the explorer’s handlers but leaves every channel joined, so the forced sign-out still arrives', async () => {
    const explorer = await live()
    const tenant = useTenantStore()
    tenant.subscribeToUserChannel()
    await vi.waitFor(async () => expect(await channels()).toContain('private-credit-balance.acme--test'))
    const before = await channels()
    explorer.unsubscribeFromUpdates()
    await push(T('contacts'), '.contact.created', { display_entry: { id: '82', display_name: 'Aardvark' } })
    await new Promise((resolve) => setTimeout(resolve, 300))
    expect(explorer.indexes.contacts.items.some((c) => c.id === '82')).toBe(false)
    expect((await channels()).sort()).toEqual(before.sort())

    await push(T('user.7'), '.force.logout', { message: 'Signed out by an administrator.' })
    await vi.waitFor(() => expect(tenant.token).toBeNull())
    expect(sessionStorage.getItem('force_logout_message')).toBe('Signed out by an administrator.')
  })
  it('also drops the subscription still waiting to start', async () => {
    const explorer = await live()
    explorer.unsubscribeFromUpdates()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    try {
      explorer.startLiveUpdates()
      explorer.unsubscribeFromUpdates()
      vi.advanceTimersByTime(3000)
      expect(explorer.isSubscribed()).toBe(false)
    } finally {
      vi.useRealTimers()
    }
  })
})
