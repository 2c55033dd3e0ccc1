import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'
import { freshPinia } from '../testing/pinia'

// Route changes load their views lazily, which takes a while on a busy run.
const NAVIGATION = { timeout: 10_000 }

new FakeHost().install()
const { installMenuListeners, installTrayListeners, menuArg, CHAT_PANEL_DELAY_MS } = await import('./desktopEvents')
const { createAppRouter } = await import('../router')
const { useDesktopStore } = await import('../stores/desktop')
const { useTenantStore } = await import('../stores/tenant')
const { useTabsStore } = await import('../../frame/stores/tabs')
const { settings } = await import('../config/settings')
const { unbindWorkspace } = await import('../http/globalClient')

let host: FakeHost
let router: Router

// Each test gets its own host, so listeners installed on an earlier one never fire.
beforeEach(async () => {
  host = new FakeHost().install()
  freshPinia()
  router = createAppRouter(createMemoryHistory())
  await router.push('/connect')
  await installMenuListeners(router)
  await installTrayListeners(router)
})

afterEach(() => {
  unbindWorkspace()
  vi.restoreAllMocks()
})

async function connect(domain = 'acme.test') {
  const desktop = useDesktopStore()
  await desktop.addWorkspace({ domain, token: 'tok', name: 'Acme' })
  await router.push('/terminal-like-other-page').catch(() => {})
  return desktop
}

function pageEvents(...names: string[]) {
  const seen: Array<{ name: string; detail: unknown; at: number }> = []
  for (const name of names) {
    window.addEventListener(name, (e) => seen.push({ name, detail: (e as CustomEvent).detail ?? null, at: performance.now() }))
  }
  return seen
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('menu events', () => {
  it('reads the payload as a JSON string, encoded or not', () => {
    expect(menuArg('"inbox"')).toBe('inbox')
    expect(menuArg('security')).toBe('security')
    expect(menuArg('')).toBe('')
    expect(menuArg(null)).toBe('')
  })

  it.each([
    ['"calendars"', 'calendars'],
    ['""', 'general'],
  ])('opens the settings tab at section %s', async (payload, section) => {
    await connect()
    host.emit('menu:open-settings', payload)
    await vi.waitFor(() => expect(useTabsStore().activeTab).not.toBeNull(), NAVIGATION)
    expect(router.currentRoute.value.name).toBe('home')
    expect(useTabsStore().activeTab).toMatchObject({ type: 'settings', resource_id: 'settings', data: { initialSection: section } })
  })

  it('New Chat goes home, asks the frame for the chat and tells the panel once it has had time to mount', async () => {
    await connect()
    const seen = pageEvents('vask:focus-chat', 'desktop:menu')
    host.emit('menu:new-chat', '')
    await vi.waitFor(() => expect(seen).toHaveLength(2), NAVIGATION)
    expect(router.currentRoute.value.name).toBe('home')
    expect(seen[0]).toMatchObject({ name: 'vask:focus-chat', detail: null })
    expect(seen[1]).toMatchObject({ name: 'desktop:menu', detail: { action: 'new-chat', arg: '' } })
    expect(seen[1].at - seen[0].at).toBeGreaterThanOrEqual(CHAT_PANEL_DELAY_MS - 5)
  })

  it('Start Voice and Toggle Sidebar reach the page as menu actions', async () => {
    await connect()
    const seen = pageEvents('desktop:menu')
    host.emit('menu:toggle-sidebar', '')
    host.emit('menu:start-voice', '')
    await vi.waitFor(() => expect(seen).toHaveLength(2), NAVIGATION)
    expect(seen.map((e) => e.detail)).toEqual([
      { action: 'toggle-sidebar', arg: '' },
      { action: 'start-voice', arg: '' },
    ])
  })

  it.each(['menu:switch-workspace', 'menu:sign-out'])(
    '%s ends on the connect screen with the workspace saved and its token kept',
    async (event) => {
      const desktop = await connect()
      await router.push('/')
      host.emit(event, '')
      await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('connect'), NAVIGATION)
      expect(desktop.isConnected).toBe(false)
      expect(desktop.workspaces.map((w) => w.id)).toEqual(['acme.test'])
      expect(host.keyring.get('acme.test')).toBe('tok')
      expect(host.commandNames()).not.toContain('credential_delete')
    },
  )

  it('Top Up goes home and opens the credit dialog', async () => {
    await connect()
    host.emit('menu:top-up', '')
    await vi.waitFor(() => expect(useTenantStore().showRechargeModal).toBe(true), NAVIGATION)
    expect(router.currentRoute.value.name).toBe('home')
  })

  it('Check for Updates asks the updater', async () => {
    host.emit('menu:check-updates', '')
    await settle()
    expect(host.commandNames()).toContain('plugin:updater|check')
  })

  it.each([
    ['acme.test', '"shortcuts"', `${settings.docs.product}/shortcuts`],
    ['garage.wrenvo.example', '"shortcuts"', `${settings.docs.wrenvo}/shortcuts`],
    ['roast.kaffora.example', '"support"', `${settings.docs.kaffora}/support`],
    ['ship.dispora.example', '"docs"', settings.docs.dispora],
  ])('Help in %s with %s opens %s', async (domain, payload, address) => {
    await connect(domain)
    host.emit('menu:help', payload)
    await settle()
    expect(host.callsOf('plugin:shell|open')).toEqual([{ path: address }])
  })

  it('stays quiet about the failures it ignores and carries on', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const desktop = useDesktopStore()
    vi.spyOn(desktop, 'disconnect').mockRejectedValue(new Error('boom'))
    host.failing.set('plugin:shell|open', 'plugin:shell|open: not allowed')
    host.emit('menu:help', '')
    host.emit('menu:switch-workspace', '')
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('connect'), NAVIGATION)
    expect(error).not.toHaveBeenCalled()
  })
})

describe('status-bar events', () => {
  it('New Chat and Notifications go home and tell the frame', async () => {
    await connect()
    const seen = pageEvents('vask:focus-chat', 'vask:open-notifications')
    host.emit('tray:new-chat', null)
    host.emit('tray:notifications', null)
    await vi.waitFor(() => expect(seen).toHaveLength(2), NAVIGATION)
    expect(seen.map((e) => e.name).sort()).toEqual(['vask:focus-chat', 'vask:open-notifications'])
    expect(router.currentRoute.value.name).toBe('home')
  })

  it('Settings opens the general section', async () => {
    await connect()
    host.emit('tray:settings', null)
    await vi.waitFor(
      () => expect(useTabsStore().activeTab?.data).toEqual({ initialSection: 'general', initialSectionAt: expect.any(Number) }),
      NAVIGATION,
    )
  })
})
