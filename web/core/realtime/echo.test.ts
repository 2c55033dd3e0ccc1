import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'
import { requestsTo, type SimWorkspace } from '../testing/simulator'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { globalClient } = await import('../http/globalClient')
const { echoOptions, initEchoRuntime, listenPrivate, realtimeState, loadRealtimeLibrary } = await import('./echo')
await loadRealtimeLibrary()
const { useTenantStore } = await import('../stores/tenant')
const { signInTo } = await import('../testing/session')
const { simulatorSuite } = await import('../testing/simulatorSuite')

interface SocketInfo {
  socketId: string
  workspace: string
  channels: string[]
}

// Plain ws: with TLS the client always dials port 443.
const { sim, acme, globex } = await simulatorSuite({ simulator: { wsScheme: 'http' } })

beforeEach(() => {
  sessionStorage.clear()
})

const reverbOf = (ws: SimWorkspace) => (ws as unknown as { reverb: Record<string, unknown> }).reverb
const push = (channel: string, event: string, data?: unknown) =>
  sim.control('POST', '/control/events', { channel, event, data }) as Promise<{ delivered: number }>

async function socket(): Promise<SocketInfo> {
  const id = window.Echo!.socketId()
  return (await sim.control('GET', `/control/sockets/${id}`)) as SocketInfo
}

/** Connects as the workspace's user and waits until the given channels are joined. */
async function connectedAs(ws: SimWorkspace, user = ws.users[0], joined: string[] = []): Promise<void> {
  await signInTo(sim, ws, user)
  initEchoRuntime(reverbOf(ws))
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
  await vi.waitFor(async () => expect((await socket()).channels).toEqual(expect.arrayContaining(joined)), { timeout: 5000 })
}

describe('client options', () => {
  it.each([
    [
      { scheme: 'http', port: 6001 },
      { wsPort: 6001, wssPort: 6001, forceTLS: false },
    ],
    [
      { scheme: 'http', port: '6001' },
      { wsPort: 6001, wssPort: 6001, forceTLS: false },
    ],
    [{ scheme: 'http' }, { wsPort: 8080, wssPort: 443, forceTLS: false }],
    [
      { scheme: 'https', port: 6001 },
      { wsPort: 443, wssPort: 443, forceTLS: true },
    ],
    [{}, { wsPort: 443, wssPort: 443, forceTLS: true }],
  ])('for %j dial %j', (settings, expected) => {
    const options = echoOptions({ key: 'k', host: 'ws.example.test', ...settings })
    expect(options).toMatchObject({ ...expected, key: 'k', wsHost: 'ws.example.test', broadcaster: 'reverb' })
    expect(options.enabledTransports).toEqual(['ws', 'wss'])
    expect(options.authEndpoint).toBe('/broadcasting/auth')
  })

  it.each([[{ host: '127.0.0.1' }], [{ key: 'k' }], [null]])('without key and host (%j) start no client', (settings) => {
    expect(initEchoRuntime(settings)).toBeNull()
    expect(window.Echo).toBeUndefined()
  })
})

describe('the connection', () => {
  it('joins the signed-in user channel and the tenant channels', async () => {
    await connectedAs(acme)
    useTenantStore().subscribeToUserChannel()
    await vi.waitFor(async () =>
      expect((await socket()).channels.sort()).toEqual([
        'private-credit-balance.acme--test',
        'private-tenant.acme--test',
        'private-tenant.acme_db.user.7',
      ]),
    )
    const auths = await requestsTo(sim, '/broadcasting/auth')
    expect(auths.map((r) => [r.status, r.bearer])).toEqual([
      [200, true],
      [200, true],
      [200, true],
    ])
  })

  it('names the channels of a tenant whose key holds dots with "--" in place of each dot', async () => {
    const gunnar = globex.users[0]
    await connectedAs(globex, gunnar)
    useTenantStore().subscribeToUserChannel()
    await vi.waitFor(async () =>
      expect((await socket()).channels.sort()).toEqual([
        'private-credit-balance.globex--test',
        'private-tenant.globex--eu--db.user.7',
        'private-tenant.globex--test',
      ]),
    )
  })

  it('is refused another user’s channel, logging the refusal without the token', async () => {
    await connectedAs(acme)
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    const heard = vi.fn()
    listenPrivate('tenant.acme_db.user.12', '.force.logout', heard)
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith('Channel auth error:', 'POST /broadcasting/auth → 403: Request failed with status code 403'),
    )
    expect(JSON.stringify(logged.mock.calls)).not.toContain(useTenantStore().token!)
    expect((await socket()).channels).toEqual([])
    expect((await push('private-tenant.acme_db.user.12', 'force.logout')).delivered).toBe(0)
    expect(heard).not.toHaveBeenCalled()
  })

  it('sends its socket id with the global client’s requests', async () => {
    await connectedAs(acme)
    await globalClient.get('/api/user')
    const [logged] = (await requestsTo(sim, '/api/user')).slice(-1)
    expect(logged.headers['x-socket-id']).toBe(window.Echo!.socketId())
  })

  it('is replaced by a second start: the first one disconnects', async () => {
    await connectedAs(acme)
    const first = window.Echo!
    initEchoRuntime(reverbOf(acme))
    expect(window.Echo).not.toBe(first)
    expect(first.connector.pusher.connection.state).toBe('disconnected')
    await vi.waitFor(() => expect(realtimeState.value).toBe('connected'))
    const { sockets } = (await sim.control('GET', '/control/sockets')) as { sockets: SocketInfo[] }
    expect(sockets.map((s) => s.socketId)).toEqual([window.Echo!.socketId()])
  })
})

describe('listeners', () => {
  it('remove only their own handler from a shared channel', async () => {
    const channel = 'tenant.acme_db.tasks'
    await connectedAs(acme)
    const mine = vi.fn()
    const theirs = vi.fn()
    const stopMine = listenPrivate(channel, '.task.updated', mine)
    listenPrivate(channel, '.task.updated', theirs)
    expect(window.Echo!.private(channel)).toBe(window.Echo!.private(channel))
    await vi.waitFor(async () => expect((await socket()).channels).toContain(`private-${channel}`))
    await push(`private-${channel}`, '.task.updated', { id: 1 })
    await vi.waitFor(() => expect(theirs).toHaveBeenCalledTimes(1))
    stopMine()
    await push(`private-${channel}`, '.task.updated', { id: 2 })
    await vi.waitFor(() => expect(theirs).toHaveBeenCalledTimes(2))
    expect(mine.mock.calls).toEqual([[{ id: 1 }]])
    expect(theirs.mock.calls[1]).toEqual([{ id: 2 }])
  })

  it('bound after the channel was joined hear the events that came before them, once each and in order', async () => {
    const channel = 'tenant.acme_db.tasks'
    await connectedAs(acme)
    const early = vi.fn()
    listenPrivate(channel, '.task.updated', early)
    await vi.waitFor(async () => expect((await socket()).channels).toContain(`private-${channel}`))
    await push(`private-${channel}`, '.task.updated', { id: 1 })
    await push(`private-${channel}`, '.task.deleted', { id: 9 })
    await push(`private-${channel}`, '.task.updated', { id: 2 })
    await vi.waitFor(() => expect(early).toHaveBeenCalledTimes(2))

    const late = vi.fn()
    listenPrivate(channel, '.task.updated', late)
    await vi.waitFor(() => expect(late).toHaveBeenCalledTimes(2))
    expect(late.mock.calls).toEqual([[{ id: 1 }], [{ id: 2 }]])
    await push(`private-${channel}`, '.task.updated', { id: 3 })
    await vi.waitFor(() => expect(late).toHaveBeenCalledTimes(3))
    expect(early.mock.calls).toEqual([[{ id: 1 }], [{ id: 2 }], [{ id: 3 }]])
  })

  it('that throw are logged and leave the other handlers working', async () => {
    const channel = 'tenant.acme_db.tasks'
    await connectedAs(acme)
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    listenPrivate(channel, '.task.updated', () => {
      throw new Error('broken view')
    })
    const theirs = vi.fn()
    listenPrivate(channel, '.task.updated', theirs)
    await vi.waitFor(async () => expect((await socket()).channels).toContain(`private-${channel}`))
    await push(`private-${channel}`, '.task.updated', { id: 3 })
    await vi.waitFor(() => expect(theirs).toHaveBeenCalledWith({ id: 3 }))
    expect(logged).toHaveBeenCalledWith(`Realtime handler for .task.updated on ${channel} failed:`, 'broken view')
  })
})
