// The store's install and uninstall paths against the simulator: the same
// follow-ups whichever way an extension arrives, and the server's own words
// on a refusal.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import type { LoggedRequest } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { useExtensionsStore } = await import('./extensions')
const { useTabsStore } = await import('@frame/stores/tabs')

const { sim, acme } = await simulatorSuite({ signIn: false })
const { signInTo } = await import('@core/testing/session')

beforeEach(async () => {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

const paths = async () =>
  ((await sim.control('GET', '/control/requests')) as { requests: LoggedRequest[] }).requests
    .filter((r) => r.method !== 'OPTIONS')
    .map((r) => `${r.method} ${r.path}`)

describe('installing and removing extensions', () => {
  it('installs from a code with the follow-ups of any install, in order', async () => {
    const store = useExtensionsStore()
    await store.init()
    await sim.control('DELETE', '/control/requests')
    expect(await store.installByCode('  ABCD-EFGH-JKLM-NPQR ')).toEqual({ success: true, extensionId: 'ext_haulmesh' })
    expect(store.installedIds).toContain('ext_haulmesh')
    expect(await paths()).toEqual([
      'POST /api/installed-extensions/by-code',
      'GET /api/installed-extensions',
      'GET /api/init/agent-catalog',
    ])
    expect(store.installingId).toBeNull()
  })

  it("answers a refused code with the server's message", async () => {
    const store = useExtensionsStore()
    expect(await store.installByCode('ZZZZ-ZZZZ-ZZZZ-ZZZZ')).toEqual({ success: false, error: 'Invalid or expired install code.' })
    expect(store.error).toBe('Invalid or expired install code.')
  })

  it("uninstalls: the extension's tabs close, the list and the agents' catalogue follow", async () => {
    const store = useExtensionsStore()
    const tabs = useTabsStore()
    await store.init()
    tabs.openTab('extension', 'ext_fx_hello', { name: 'Hello' }, { preview: false })
    tabs.openTab('settings', 'settings', {})
    await sim.control('DELETE', '/control/requests')
    expect(await store.uninstall('ext_fx_hello')).toEqual({ success: true })
    expect(store.installedIds).not.toContain('ext_fx_hello')
    expect(tabs.tabs.map((t) => t.type)).toEqual(['settings'])
    expect(await paths()).toEqual(
      expect.arrayContaining([
        'DELETE /api/installed-extensions/ext_fx_hello',
        'GET /api/installed-extensions',
        'GET /api/init/agent-catalog',
      ]),
    )
    expect(await store.uninstall('ext_fx_hello')).toEqual({ success: false, error: 'The extension is not installed.' })
  })

  it('merges a library update key by key, never into a prototype', () => {
    const store = useExtensionsStore()
    store.library = [{ id: 'ext_a', name: 'Alpha' }]
    store.handleLibraryUpdate(JSON.parse('{"id": "ext_a", "title": "New", "__proto__": {"polluted": true}}'))
    store.handleLibraryUpdate(JSON.parse('{"id": "ext_b", "__proto__": {"polluted": true}, "constructor": {"x": 1}}'))
    expect(store.library).toEqual([{ id: 'ext_a', name: 'Alpha', title: 'New' }, { id: 'ext_b' }])
    expect(Object.getPrototypeOf(store.library[0])).toBe(Object.prototype)
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })
})
