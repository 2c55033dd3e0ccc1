// The desktop command palette's list and actions, and the keyboard shortcuts.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'
import { freshPinia } from '../testing/pinia'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { paletteItems, filterPaletteItems } = await import('./paletteItems')
const { shortcutFor, installShellShortcuts } = await import('./shellShortcuts')
const { PALETTE_EVENT } = await import('./desktopActions')
const { createAppRouter } = await import('../router')
const { useDesktopStore } = await import('../stores/desktop')
const { useTenantStore } = await import('../stores/tenant')
const { useTabsStore } = await import('../../frame/stores/tabs')
const { unbindWorkspace } = await import('../http/globalClient')
const { i18n } = await import('../i18n')
const { reloadPage } = await import('../page')

const NAVIGATION = { timeout: 10_000 }
const t = i18n.global.t as (key: string, params?: Record<string, unknown>) => string

let host: FakeHost
let router: Router

beforeEach(async () => {
  host = new FakeHost().install()
  freshPinia()
  router = createAppRouter(createMemoryHistory())
  await router.push('/connect')
  vi.mocked(reloadPage).mockClear()
})
afterEach(() => {
  unbindWorkspace()
  vi.restoreAllMocks()
})

/** Saved workspaces as the store file holds them, with tokens in the keyring. */
async function savedWorkspaces(count: number) {
  const desktop = useDesktopStore()
  for (let i = 1; i <= count; i++) {
    await desktop.addWorkspace({ domain: `team${i}.tenant-${i}.test`, token: `token-${i}`, name: `Team ${i}` })
  }
  return desktop
}

const raised = (name: string) => {
  const heard = vi.fn()
  window.addEventListener(name, heard)
  return heard
}

describe('palette items', () => {
  it('lists the desktop places, each saved workspace, then adding and disconnecting, in that order', async () => {
    const desktop = await savedWorkspaces(2)
    const items = paletteItems(router, desktop.workspaces, t)
    expect(items.map((i) => i.id)).toEqual([
      'home',
      'terminal',
      'files',
      'settings',
      'new-chat',
      'notifications',
      'workspace-team1.tenant-1.test',
      'workspace-team2.tenant-2.test',
      'add-workspace',
      'disconnect',
    ])
    expect(items.map((i) => [i.label, i.hint, i.shortcut])).toEqual([
      ['Go to Home', 'Main workspace', null],
      ['Open Terminal', 'Local shell', 'Ctrl+T'],
      ['Browse Local Files', 'File system', 'Ctrl+Shift+F'],
      ['Settings', 'Desktop preferences', 'Ctrl+,'],
      ['New Chat', 'Start a conversation', 'Ctrl+N'],
      ['Notifications', 'View alerts', null],
      ['Switch to Team 1', 'team1.tenant-1.test', 'Ctrl+1'],
      ['Switch to Team 2', 'team2.tenant-2.test', 'Ctrl+2'],
      ['Add Workspace', 'Connect new tenant', null],
      ['Disconnect Workspace', 'Sign out', null],
    ])
    expect(items.map((i) => i.icon).slice(0, 6)).toEqual([
      'mdi-home-outline',
      'mdi-console',
      'mdi-folder-outline',
      'mdi-cog-outline',
      'mdi-message-plus-outline',
      'mdi-bell-outline',
    ])
  })

  it('gives the first nine workspaces a shortcut and the tenth none', async () => {
    const desktop = await savedWorkspaces(10)
    const shortcuts = paletteItems(router, desktop.workspaces, t)
      .filter((i) => i.id.startsWith('workspace-'))
      .map((i) => i.shortcut)
    expect(shortcuts).toEqual(['Ctrl+1', 'Ctrl+2', 'Ctrl+3', 'Ctrl+4', 'Ctrl+5', 'Ctrl+6', 'Ctrl+7', 'Ctrl+8', 'Ctrl+9', null])
  })

  it.each([
    ['', 10],
    ['TERMINAL', 1],
    ['tenant', 3], // Add Workspace by its hint, and both workspaces by their addresses
    ['team 2', 1],
    ['nothing like this', 0],
  ])('the query %j keeps %i items', async (query, count) => {
    const desktop = await savedWorkspaces(2)
    const shown = filterPaletteItems(paletteItems(router, desktop.workspaces, t), query)
    expect(shown).toHaveLength(count)
    if (query === 'tenant')
      expect(shown.map((i) => i.id)).toEqual(['workspace-team1.tenant-1.test', 'workspace-team2.tenant-2.test', 'add-workspace'])
  })

  it(
    'runs each action: places, page events, workspace switch with a reload, disconnect',
    async () => {
      const desktop = await savedWorkspaces(2)
      const item = (id: string) => paletteItems(router, desktop.workspaces, t).find((i) => i.id === id)!
      await item('files').action()
      expect(router.currentRoute.value.path).toBe('/files')
      await item('settings').action()
      expect(router.currentRoute.value.name).toBe('desktop-settings')
      const chat = raised('vask:focus-chat')
      const bell = raised('vask:open-notifications')
      await item('new-chat').action()
      await item('notifications').action()
      expect([chat.mock.calls.length, bell.mock.calls.length]).toEqual([1, 1])

      await item('workspace-team1.tenant-1.test').action()
      expect(desktop.activeWorkspace?.id).toBe('team1.tenant-1.test')
      expect(reloadPage).toHaveBeenCalledTimes(1)

      await item('disconnect').action()
      expect(desktop.activeWorkspace).toBeNull()
      expect(router.currentRoute.value.name).toBe('connect')
      expect(host.savedFiles.get('workspaces.json')?.workspaces).toHaveLength(2)
    },
    NAVIGATION.timeout,
  )
})

describe('keyboard shortcuts', () => {
  const key = (init: KeyboardEventInit & { key: string }) => new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })

  it.each([
    [{ key: 'n', ctrlKey: true }, true],
    [{ key: 't', ctrlKey: true }, true],
    [{ key: 't', metaKey: true }, true],
    [{ key: 'F', ctrlKey: true, shiftKey: true }, true],
    [{ key: ',', ctrlKey: true }, true],
    [{ key: 'k', ctrlKey: true }, true],
    [{ key: 'f', ctrlKey: true }, false],
    [{ key: 'T', ctrlKey: true, shiftKey: true }, false],
    [{ key: 'n', ctrlKey: true, altKey: true }, false],
    [{ key: 'n' }, false],
    [{ key: '0', code: 'Digit0', ctrlKey: true }, false],
    [{ key: '1', code: 'Digit1', ctrlKey: true }, false], // no saved workspace at 1: the key goes through
  ])('%j is a shortcut: %s', (init, expected) => {
    expect(shortcutFor(key(init), router) !== null).toBe(expected)
  })

  it(
    'reach their views and events, cancel the key, and do nothing while the screen is locked',
    async () => {
      await savedWorkspaces(1)
      useTabsStore() // the settings tab opens in the frame's store
      const remove = installShellShortcuts(router)
      const palette = raised(PALETTE_EVENT)
      const press = (init: KeyboardEventInit & { key: string }) => {
        const event = key(init)
        document.body.dispatchEvent(event)
        return event.defaultPrevented
      }
      try {
        expect(press({ key: 't', ctrlKey: true })).toBe(true)
        await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('terminal'), NAVIGATION)
        expect(press({ key: 'F', ctrlKey: true, shiftKey: true })).toBe(true)
        await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('local-files'), NAVIGATION)
        expect(press({ key: ',', ctrlKey: true })).toBe(true)
        await vi.waitFor(() => expect(useTabsStore().activeTab?.type).toBe('settings'), NAVIGATION)
        expect(router.currentRoute.value.name).toBe('home')
        expect(press({ key: 'k', ctrlKey: true })).toBe(true)
        expect(palette).toHaveBeenCalledTimes(1)
        expect(press({ key: '1', code: 'Digit1', ctrlKey: true })).toBe(true)
        await vi.waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1))
        expect(press({ key: '2', code: 'Digit2', ctrlKey: true })).toBe(false)

        useTenantStore().$patch({ screenLocked: true })
        expect(press({ key: 't', ctrlKey: true })).toBe(false)
        expect(press({ key: 'k', ctrlKey: true })).toBe(false)
        expect(press({ key: '1', code: 'Digit1', ctrlKey: true })).toBe(false)
        await nextTick()
        expect(router.currentRoute.value.name).toBe('home')
        expect(palette).toHaveBeenCalledTimes(1)
        expect(reloadPage).toHaveBeenCalledTimes(1)
      } finally {
        remove()
      }
    },
    NAVIGATION.timeout * 3,
  )

  it(
    'the local views are refused while the screen is locked',
    async () => {
      await savedWorkspaces(1)
      await router.push('/')
      useTenantStore().$patch({ screenLocked: true })
      await router.push('/terminal')
      expect(router.currentRoute.value.name).toBe('home')
      await router.push('/files')
      expect(router.currentRoute.value.name).toBe('home')
      await router.push('/settings')
      expect(router.currentRoute.value.name).toBe('desktop-settings')
    },
    NAVIGATION.timeout,
  )
})
