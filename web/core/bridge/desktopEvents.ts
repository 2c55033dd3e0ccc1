// Choices from the native menu bar and the status-bar menu, turned into page
// actions. The listeners live as long as the page.
import type { Router } from 'vue-router'
import { listen, openUrl } from './native'
import { settings } from '../config/settings'
import { checkForUpdateFromMenu } from '../updater/updater'
import { useDesktopStore } from '../stores/desktop'
import { useTenantStore } from '../stores/tenant'
import { useTabsStore } from '../../frame/stores/tabs'
import { isScreenLocked } from '../session/screenLock'

/** How long the frame needs to open (and after a navigation, mount) the chat panel. */
export const CHAT_PANEL_DELAY_MS = 320

export interface MenuAction {
  action: string
  arg: string
}

function raise(name: string, detail?: unknown): void {
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }))
}

/** A menu event's argument: its payload is a JSON string, possibly still encoded. */
export function menuArg(payload: unknown): string {
  if (typeof payload !== 'string') return ''
  if (payload.startsWith('"')) {
    try {
      const decoded = JSON.parse(payload)
      if (typeof decoded === 'string') return decoded
    } catch {
      // not encoded after all
    }
  }
  return payload
}

/** The documentation site of the active workspace's edition. */
export function docsBaseUrl(): string {
  const active = useDesktopStore().activeWorkspace
  const name = (active?.domain || active?.id || '').toLowerCase()
  if (name.includes('wrenvo')) return settings.docs.wrenvo
  if (name.includes('kaffora')) return settings.docs.kaffora
  if (name.includes('dispora')) return settings.docs.dispora
  return settings.docs.product
}

export function helpAddress(topic: string): string {
  const base = docsBaseUrl()
  if (topic === 'support') return `${base}/support`
  if (topic === 'shortcuts') return `${base}/shortcuts`
  return base
}

export async function openSettingsTab(router: Router, section?: string): Promise<void> {
  try {
    await router.push('/').catch(() => {})
    useTabsStore().openTab('settings', 'settings', { initialSection: section || 'general' })
  } catch (error) {
    console.error('open settings', error)
  }
}

async function goHome(router: Router): Promise<void> {
  await router.push('/').catch(() => {})
}

function startChat(router: Router, action: 'new-chat' | 'start-voice'): Promise<void> {
  return goHome(router).then(() => {
    raise('vask:focus-chat')
    setTimeout(() => raise('desktop:menu', { action, arg: '' } satisfies MenuAction), CHAT_PANEL_DELAY_MS)
  })
}

async function toConnectScreen(router: Router): Promise<void> {
  try {
    await useDesktopStore().disconnect()
  } catch {
    // the connect screen is shown all the same
  }
  await router.push('/connect')
}

type Handler = (router: Router, arg: string) => unknown

/** Menu choices that still work behind the lock screen: none of them reaches the workspace's content. */
const ALLOWED_WHILE_LOCKED = new Set(['menu:switch-workspace', 'menu:sign-out', 'menu:check-updates', 'menu:help'])

const MENU_HANDLERS: Record<string, Handler> = {
  'menu:open-settings': (router, arg) => openSettingsTab(router, arg),
  'menu:new-chat': (router) => startChat(router, 'new-chat'),
  'menu:start-voice': (router) => startChat(router, 'start-voice'),
  'menu:toggle-sidebar': () => raise('desktop:menu', { action: 'toggle-sidebar', arg: '' } satisfies MenuAction),
  'menu:top-up': async (router) => {
    await goHome(router)
    useTenantStore().$patch({ showRechargeModal: true })
  },
  // Sign Out from the menu keeps the saved token, like Switch Workspace.
  'menu:switch-workspace': (router) => toConnectScreen(router),
  'menu:sign-out': (router) => toConnectScreen(router),
  'menu:check-updates': () =>
    checkForUpdateFromMenu().catch((error) => {
      console.error('check updates', error)
    }),
  'menu:help': (_router, arg) => openUrl(helpAddress(arg)).catch(() => {}),
}

const TRAY_HANDLERS: Record<string, Handler> = {
  'tray:new-chat': async (router) => {
    await goHome(router)
    raise('vask:focus-chat')
  },
  'tray:notifications': async (router) => {
    await goHome(router)
    raise('vask:open-notifications')
  },
  'tray:settings': (router) => openSettingsTab(router, 'general'),
}

function installAll(router: Router, handlers: Record<string, Handler>, area: string): Promise<unknown> {
  return Promise.all(
    Object.entries(handlers).map(([name, handler]) =>
      listen(name, async (e) => {
        if (isScreenLocked() && !ALLOWED_WHILE_LOCKED.has(name)) return
        try {
          await handler(router, menuArg(e.payload))
        } catch (error) {
          console.error(area, name, error)
        }
      }),
    ),
  )
}

/** The menu bar's events; installed once at page start, before the desktop store boots. */
export function installMenuListeners(router: Router): Promise<unknown> {
  return installAll(router, MENU_HANDLERS, 'menu')
}

/** The status-bar menu's events; installed once the root view has mounted. */
export function installTrayListeners(router: Router): Promise<unknown> {
  return installAll(router, TRAY_HANDLERS, 'tray')
}
