import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'
import { freshPinia } from '../testing/pinia'
import { requestsTo, signInLink, startTestSimulator, trustSimulator, type Simulator } from '../testing/simulator'

// Route changes load their views lazily, which takes a while on a busy run.
const NAVIGATION = { timeout: 10_000 }

new FakeHost().install()
const { parseDeepLink, handleDeepLink, installDeepLinkListener, handleHeldDeepLink, onDeepLinkAction, DeepLinkOrder } =
  await import('./deepLink')
const { beginPendingSignIn, clearPendingSignIn, acceptSignInAnswer } = await import('./pendingSignIn')
const { createAppRouter } = await import('../router')
const { useDesktopStore } = await import('../stores/desktop')
const { useTenantStore } = await import('../stores/tenant')
const { useTabsStore } = await import('../../frame/stores/tabs')
const { useExplorerStore } = await import('../../frame/stores/explorer')
// The areas that answer a finished outside connection register when their stores load.
await import('../../modules/inbox/stores/inbox')
const { globalClient, unbindWorkspace } = await import('../http/globalClient')
const { api } = await import('../http/api')

describe('parsing links', () => {
  it.each([
    ['vask://connect?domain=Acme.Test&name=Acme&token=t1', { action: 'connect', domain: 'acme.test', name: 'Acme', token: 't1' }],
    ['vask://connect?tenant=acme&host=vask.app', { action: 'connect', domain: 'acme.vask.app', name: null, token: null }],
    ['vask://connect?tenant=acme.test&host=other.test', { action: 'connect', domain: 'acme.test', name: null, token: null }],
    ['vask://connect?domain=127.0.0.1:8443', { action: 'connect', domain: '127.0.0.1:8443', name: null, token: null }],
    ['vask://connect?tenant=acme', { action: 'connect-missing-domain' }],
    ['vask://connect?name=Acme&token=t1', { action: 'connect-missing-domain' }],
    ['vask://connect?domain=acme.test%2Fx&token=t1', { action: 'connect-bad-domain' }],
    ['vask://connect?domain=acme.test@evil.test', { action: 'connect-bad-domain' }],
    ['vask://connect?tenant=evil.test%3Fq', { action: 'connect-bad-domain' }],
    ['vask://workspace/127.0.0.1:8443', { action: 'workspace', id: '127.0.0.1:8443' }],
    ['vask://workspace/acme.test', { action: 'workspace', id: 'acme.test' }],
    ['vask://workspace', { action: 'workspace', id: '' }],
    ['vask://oauth-complete', { action: 'oauth-complete', context: 'inbox' }],
    ['vask://oauth-complete?context=billing&provider=stripe', { action: 'oauth-complete', context: 'billing' }],
    ['vask://auth?code=abc', { action: 'auth' }],
    ['vask://frobnicate?x=1', { action: 'unknown', host: 'frobnicate' }],
    ['https://acme.test/connect?domain=acme.test&token=t1', null],
    ['mailto:someone@acme.test', null],
  ])('%s', (url, expected) => {
    expect(parseDeepLink(url)).toEqual(expected)
  })

  it('throws for text that is no address', () => {
    expect(() => parseDeepLink('vask://[connect?token=abc')).toThrow('Deep link is not a valid address')
  })
})

describe('handling links', () => {
  let sim: Simulator
  let host: FakeHost
  let router: Router

  beforeAll(async () => {
    sim = await startTestSimulator()
    trustSimulator(sim, globalClient, api)
  })
  afterAll(() => sim.stop())

  beforeEach(async () => {
    host = new FakeHost().install()
    freshPinia()
    localStorage.clear()
    router = createAppRouter(createMemoryHistory())
    await router.push('/connect')
    await sim.control('POST', '/control/reset')
  })

  afterEach(() => {
    clearPendingSignIn()
    unbindWorkspace()
    vi.restoreAllMocks()
  })

  const [acme, globex] = [0, 1].map((i) => () => sim.workspaces[i])
  const route = () => router.currentRoute.value

  it('connects a workspace with the token that answers this page’s sign-in, once', async () => {
    const link = await signInLink(sim, acme())
    const token = new URL(link).searchParams.get('token')!
    beginPendingSignIn(acme().domain)

    await handleDeepLink(link, router)
    const desktop = useDesktopStore()
    expect(desktop.activeWorkspace).toMatchObject({ id: acme().domain, name: acme().name, token })
    expect(host.keyring.get(acme().domain)).toBe(token)
    expect(route().name).toBe('home')

    // The same answer again is no answer to anything.
    await desktop.disconnect()
    await handleDeepLink(link, router)
    expect(desktop.isConnected).toBe(false)
    expect(route().name).toBe('connect')
    expect(route().query).toEqual({ domain: acme().domain, name: acme().name })
    expect(route().fullPath).not.toContain(token)
  })

  it.each([
    ['no sign-in was started', () => {}],
    ['the sign-in is for another workspace', () => beginPendingSignIn(globex().domain)],
  ])('only opens the connect screen for the domain when %s', async (_case, arrange) => {
    arrange()
    const link = await signInLink(sim, acme())
    await handleDeepLink(link, router)
    expect(useDesktopStore().workspaces).toEqual([])
    expect(host.calls).toEqual([])
    expect(route().name).toBe('connect')
    expect(route().query).toEqual({ domain: acme().domain, name: acme().name })
    expect(route().fullPath).not.toContain('token')
  })

  it('keeps waiting for its own answer after a link for another domain', async () => {
    beginPendingSignIn(acme().domain)
    await handleDeepLink(`vask://connect?domain=${globex().domain}&token=x`, router)
    expect(acceptSignInAnswer(acme().domain)).toBe(true)
  })

  it('returns to the connect screen with the domain and the failure when connecting fails', async () => {
    beginPendingSignIn(acme().domain)
    const desktop = useDesktopStore()
    vi.spyOn(desktop, 'addWorkspace').mockRejectedValue(new Error('store unavailable'))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await handleDeepLink(`vask://connect?domain=${acme().domain}&name=Acme&token=t1`, router)
    expect(route().query).toEqual({ domain: acme().domain, name: 'Acme', error: 'connect_failed' })
  })

  it('ignores a connect link without a domain, and an old auth link', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await handleDeepLink('vask://connect?tenant=acme&token=t1', router)
    await handleDeepLink('vask://auth?code=1', router)
    expect(warn.mock.calls).toEqual([
      ['Deep link missing required params: domain (or tenant+host)'],
      ['Received legacy vask://auth deep link, ignoring exchange flow'],
    ])
    expect(route().fullPath).toBe('/connect')
  })

  it('switches to a saved workspace, and logs a switch to an unknown one', async () => {
    const desktop = useDesktopStore()
    await desktop.addWorkspace({ domain: acme().domain, token: 't-acme', name: 'Acme' })
    await desktop.addWorkspace({ domain: globex().domain, token: 't-globex', name: 'Globex' })
    await handleDeepLink(`vask://workspace/${acme().domain}`, router)
    expect(desktop.activeWorkspace?.id).toBe(acme().domain)
    expect(route().name).toBe('home')

    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await handleDeepLink('vask://workspace/nowhere.test', router)
    expect(error).toHaveBeenCalledWith('Workspace switch failed:', 'Workspace not found: nowhere.test')
    expect(desktop.activeWorkspace?.id).toBe(acme().domain)
  })

  describe('finished outside connections', () => {
    async function signedIn() {
      const link = await signInLink(sim, acme())
      beginPendingSignIn(acme().domain)
      await handleDeepLink(link, router)
      useTenantStore().setToken(useDesktopStore().activeWorkspace!.token)
      const tabs = useTabsStore()
      for (const type of ['inbox', 'inbox_settings', 'settings', 'native_slack', 'ecommerce_label', 'contact']) {
        tabs.openTab(type, 'r1')
      }
      await useExplorerStore().initialize()
      await sim.control('DELETE', '/control/requests')
      host.calls.length = 0
      return tabs
    }
    const marked = (tabs: ReturnType<typeof useTabsStore>) =>
      tabs.tabs
        .filter((t) => t.needsRefresh)
        .map((t) => t.type)
        .sort()

    it('reloads the inboxes and marks inbox tabs by default, then refreshes the explorer', async () => {
      const tabs = await signedIn()
      await handleDeepLink('vask://oauth-complete', router)
      expect(host.commandNames()).toEqual(['plugin:window|set_focus'])
      expect((await requestsTo(sim, '/api/inbox/inboxes')).map((r) => r.status)).toEqual([200])
      expect(marked(tabs)).toEqual(['inbox', 'inbox_settings', 'settings'])
      expect((await requestsTo(sim, '/api/init')).map((r) => r.status)).toEqual([200])
    })

    it.each([
      ['billing', ['settings']],
      ['accounting', ['settings']],
      ['slack', ['native_slack']],
      ['ecommerce', ['ecommerce_label']],
      ['something-else', []],
    ])('context %s marks %j and reloads no inboxes', async (context, expected) => {
      const tabs = await signedIn()
      await handleDeepLink(`vask://oauth-complete?context=${context}`, router)
      expect(marked(tabs)).toEqual(expected)
      expect(await requestsTo(sim, '/api/inbox/inboxes')).toEqual([])
      expect(await requestsTo(sim, '/api/init')).toHaveLength(1)
    })

    it('leaves the explorer alone before it is initialised, and logs a failed inbox reload', async () => {
      await signedIn()
      useExplorerStore().$reset()
      await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/inbox/inboxes', status: 500 })
      const error = vi.spyOn(console, 'error').mockImplementation(() => {})
      await handleDeepLink('vask://oauth-complete?context=calendar', router)
      expect(error.mock.calls.map((c) => c[0])).toEqual(['Failed to load inboxes:', 'OAuth complete handler error:'])
      expect(await requestsTo(sim, '/api/init')).toEqual([])
    })

    it('hands the link to each registered handler in turn, past one that fails', async () => {
      const tabs = await signedIn()
      const seen: string[] = []
      const remove = [
        onDeepLinkAction('oauth-complete', 'failing area', () => {
          seen.push('failing area')
          throw new Error('area down')
        }),
        onDeepLinkAction(
          'oauth-complete',
          'last',
          ({ context }) => void seen.push(`last: ${context}, marked ${marked(tabs)}`),
          DeepLinkOrder.explorer + 1,
        ),
      ]
      const error = vi.spyOn(console, 'error').mockImplementation(() => {})
      try {
        await handleDeepLink('vask://oauth-complete', router)
      } finally {
        remove.forEach((unregister) => unregister())
      }
      expect(seen).toEqual(['failing area', 'last: inbox, marked inbox,inbox_settings,settings'])
      expect(error.mock.calls).toEqual([['OAuth complete handler error:', 'area down']])
      expect((await requestsTo(sim, '/api/init')).map((r) => r.status)).toEqual([200])
    })
  })

  describe('intake', () => {
    it('holds only the first link of the latest event during boot, then handles it once', async () => {
      await installDeepLinkListener(router)
      const desktop = useDesktopStore()
      host.emit('deep-link://new-url', ['vask://connect?domain=one.test'])
      host.emit('deep-link://new-url', ['vask://connect?domain=two.test', 'vask://connect?domain=three.test'])
      await Promise.resolve()
      expect(route().fullPath).toBe('/connect')
      desktop.$patch({ isBooting: false })
      await handleHeldDeepLink(router)
      expect(route().query).toEqual({ domain: 'two.test' })
      await handleHeldDeepLink(router)
      expect(route().query).toEqual({ domain: 'two.test' })
    })

    it('handles the links of an event in order once booted, logging failures without their token', async () => {
      await installDeepLinkListener(router)
      useDesktopStore().$patch({ isBooting: false })
      const error = vi.spyOn(console, 'error').mockImplementation(() => {})
      host.emit('deep-link://new-url', ['vask://[bad?token=s3cret', 'vask://connect?domain=one.test'])
      await vi.waitFor(() => expect(route().query).toEqual({ domain: 'one.test' }), NAVIGATION)
      expect(error.mock.calls.filter(([message]) => message === 'Deep link error:')).toHaveLength(1)
      expect(JSON.stringify(error.mock.calls)).not.toContain('s3cret')
    })
  })
})
