// An installed extension's credentials, whitelist and action prompts, and the
// library channel, against the simulator: failures are answered with the
// server's words or the fixed text, never thrown, and never touch `error`.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo, type LoggedRequest } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { runSessionEndHooks } = await import('@core/session/lifecycle')
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { api } = await import('@core/http/api')
const { useExtensionsStore } = await import('./extensions')

// Plain ws: with TLS the client always dials port 443.
const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, signIn: false })

beforeEach(async () => {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

const fault = (method: string, path: string, status: number) =>
  sim.control('POST', '/control/faults', { method, path: `/api/installed-extensions/${path}`, status, body: {}, count: 1 })
const resolved = async (id: string) => (await api.get(`/installed-extensions/${id}/resolve`)).data.data.credentials

describe('credentials', () => {
  it('saves the workspace and the user credentials, deletes the user ones, and never logs them', async () => {
    const store = useExtensionsStore()
    expect(await store.saveCredentials('ext_fx_hello', { api_key: 'k-123' })).toEqual({ success: true })
    expect(await store.saveUserCredentials('ext_fx_hello', { login: 'grace', pin: '0000' })).toEqual({ success: true })
    expect(await resolved('ext_fx_hello')).toMatchObject({
      saved_keys: ['api_key'],
      user_saved_keys: ['login', 'pin'],
      has_user_credentials: true,
    })
    expect(await store.deleteUserCredentials('ext_fx_hello')).toEqual({ success: true })
    expect(await resolved('ext_fx_hello')).toMatchObject({ saved_keys: ['api_key'], user_saved_keys: [], has_user_credentials: false })
    const logged = JSON.stringify(await requestsTo(sim, '/api/installed-extensions/ext_fx_hello/credentials'))
    expect(logged).toContain('[redacted]')
    expect(logged).not.toContain('k-123')
    expect(JSON.stringify(await requestsTo(sim, '/api/installed-extensions/ext_fx_hello/user-credentials'))).not.toContain('0000')
  })

  it.each([
    ['saveCredentials', 'POST', 'credentials', 'Failed to save credentials.'],
    ['saveUserCredentials', 'POST', 'user-credentials', 'Failed to save user credentials.'],
    ['deleteUserCredentials', 'DELETE', 'user-credentials', 'Failed to delete user credentials.'],
  ] as const)('%s answers the refusal: the server message, else its own text', async (action, method, path, fallback) => {
    const store = useExtensionsStore()
    const call = () => (store[action] as (id: string, c?: Record<string, string>) => Promise<unknown>)('ext_slack', { key: 'x' })
    expect(await call()).toEqual({ success: false, error: 'The extension is not installed.' })
    await fault(method, `ext_demo/${path}`, 500)
    const demo = () => (store[action] as (id: string, c?: Record<string, string>) => Promise<unknown>)('ext_demo', { key: 'x' })
    expect(await demo()).toEqual({ success: false, error: fallback })
    expect(store.error).toBeNull()
  })

  it('answers an id that is no path segment without sending anything', async () => {
    const store = useExtensionsStore()
    await sim.control('DELETE', '/control/requests')
    expect(await store.saveCredentials('..', { key: 'x' })).toEqual({ success: false, error: 'Failed to save credentials.' })
    expect(await store.updateWhitelist('', [])).toEqual({ success: false, error: 'Failed to update whitelist.' })
    const { requests } = (await sim.control('GET', '/control/requests')) as { requests: LoggedRequest[] }
    expect(requests.filter((r) => r.path.startsWith('/api/installed-extensions'))).toEqual([])
  })
})

describe('whitelist', () => {
  it('reads, replaces and reads back the list; connected once credentials are saved', async () => {
    const store = useExtensionsStore()
    expect(await store.getWhitelist('ext_demo')).toEqual({ whitelist: [], connected: false })
    expect(await store.updateWhitelist('ext_demo', ['a@acme.test', ' b@acme.test ', 'a@acme.test'])).toEqual({ success: true })
    await store.saveCredentials('ext_demo', { api_key: 'k' })
    expect(await store.getWhitelist('ext_demo')).toEqual({ whitelist: ['a@acme.test', 'b@acme.test'], connected: true })
  })

  it('answers an empty, unconnected list when the read fails, and the refusal of a change', async () => {
    const store = useExtensionsStore()
    expect(await store.getWhitelist('ext_slack')).toEqual({ whitelist: [], connected: false })
    expect(await store.updateWhitelist('ext_demo', [3 as never])).toEqual({
      success: false,
      error: 'The whitelist must be a list of texts.',
    })
    await fault('PUT', 'ext_demo/whitelist', 500)
    expect(await store.updateWhitelist('ext_demo', [])).toEqual({ success: false, error: 'Failed to update whitelist.' })
    expect(store.error).toBeNull()
  })
})

describe('action prompts', () => {
  const current = (data: unknown, id: string) => {
    const answer = data as { folder_actions: { id: string }[]; item_actions: { id: string }[] }
    return [...answer.folder_actions, ...answer.item_actions].find((a) => a.id === id)
  }

  it('lists the actions by level with every change, changes one and reverts it by its place in the whole history', async () => {
    const store = useExtensionsStore()
    const listed = await store.getActionPrompts('ext_wrenvo')
    expect(listed).toEqual({ success: true, data: expect.objectContaining({ allow_prompt_change: true }) })
    const data = listed.success ? listed.data! : {}
    expect(data.folder_actions?.map((a) => [a.id, a.is_overridden])).toEqual([['summarise', true]])
    expect(data.item_actions?.map((a) => [a.id, a.is_overridden])).toEqual([
      ['draft_reply', false],
      ['classify', false],
    ])
    expect(data.history?.map((h) => [h.action_id, h.is_revert])).toEqual([
      ['draft_reply', false],
      ['draft_reply', true],
      ['summarise', false],
    ])

    const changed = await store.updateActionPrompt('ext_wrenvo', 'draft_reply', 'item', 'One line only.')
    expect(changed.success && current(changed.data, 'draft_reply')).toMatchObject({ current_prompt: 'One line only.', is_overridden: true })
    expect(changed.success && changed.data?.history?.at(-1)).toMatchObject({
      action_id: 'draft_reply',
      is_revert: false,
      changed_by_name: 'Grace Owner',
      old_prompt: 'Draft a short, polite reply.',
    })
    // Entry 2 is the summary's change: its old prompt comes back.
    const reverted = await store.revertActionPrompt('ext_wrenvo', 'summarise', 2)
    expect(reverted.success && current(reverted.data, 'summarise')).toMatchObject({
      current_prompt: 'Summarise the folder in three lines.',
      is_overridden: false,
    })
    expect(reverted.success && reverted.data?.history?.at(-1)).toMatchObject({ action_id: 'summarise', is_revert: true })
  })

  it('answers each refusal with its text', async () => {
    const store = useExtensionsStore()
    expect(await store.getActionPrompts('ext_slack')).toEqual({ success: false, error: 'The extension is not installed.' })
    expect(await store.updateActionPrompt('ext_wrenvo', 'nope', 'item', 'x')).toEqual({ success: false, error: 'The action is unknown.' })
    expect(await store.updateActionPrompt('ext_wrenvo', 'summarise', 'item', 'x')).toEqual({
      success: false,
      error: 'The level does not match the action.',
    })
    // Entry 0 belongs to another action.
    expect(await store.revertActionPrompt('ext_wrenvo', 'summarise', 0)).toEqual({ success: false, error: 'No such earlier prompt.' })
    expect(await store.revertActionPrompt('ext_wrenvo', 'summarise', 9)).toEqual({ success: false, error: 'No such earlier prompt.' })
    expect(await store.updateActionPrompt('ext_trades', 'summarise', 'folder', 'x')).toEqual({
      success: false,
      error: 'Prompt customization is locked for this extension.',
    })
    await fault('GET', 'ext_wrenvo/action-prompts', 500)
    expect(await store.getActionPrompts('ext_wrenvo')).toEqual({ success: false, error: 'Failed to load action prompts.' })
    await fault('PUT', 'ext_wrenvo/action-prompts', 500)
    expect(await store.updateActionPrompt('ext_wrenvo', 'summarise', 'folder', 'x')).toEqual({
      success: false,
      error: 'Failed to update prompt.',
    })
    await fault('POST', 'ext_wrenvo/action-prompts/revert', 500)
    expect(await store.revertActionPrompt('ext_wrenvo', 'summarise', 2)).toEqual({ success: false, error: 'Failed to revert prompt.' })
  })
})

describe('library channel', () => {
  const deployed = (data: unknown) =>
    sim.control('POST', '/control/events', { channel: 'private-extensions-library', event: 'extension.deployed', data })
  const joined = () =>
    vi.waitFor(
      async () => {
        const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
        expect(socket.channels).toContain('private-extensions-library')
      },
      { timeout: 5000 },
    )

  it('is heard once however often init runs, and again after the session ends', async () => {
    const store = useExtensionsStore()
    await store.init()
    expect(store.libraryChannelHeard).toBe(false)

    initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
    await vi.waitFor(() => expect(realtimeState.value).toBe('connected'), { timeout: 5000 })
    const merges = vi.spyOn(store, 'handleLibraryUpdate')
    await store.init()
    await store.init()
    await joined()
    await deployed({ id: 'ext_demo', title: 'Demo v2' })
    await vi.waitFor(() => expect(store.library.find((l) => l.id === 'ext_demo')?.title).toBe('Demo v2'), { timeout: 3000 })
    expect(merges).toHaveBeenCalledTimes(1)

    // Sign-out leaves every channel; the next session must listen again.
    runSessionEndHooks()
    window.Echo!.leaveAllChannels()
    expect(store.libraryChannelHeard).toBe(false)
    await store.init()
    await joined()
    await deployed({ id: 'ext_new', name: 'New one' })
    await vi.waitFor(() => expect(store.library.map((l) => l.id)).toContain('ext_new'), { timeout: 3000 })
  })
})
