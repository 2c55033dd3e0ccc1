// Choices from the native menu bar and the status-bar menu, turned into page
// actions. The listeners live as long as the page.
import type { Router } from 'vue-router'
import { listen, openUrl } from './native'
import { settings } from '../config/settings'
import { checkForUpdateFromMenu } from '../updater/updater'
import { useDesktopStore } from '../stores/desktop'
import { useTenantStore } from '../stores/tenant'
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

export type DesktopEventHandler = (router: Router, arg: string) => unknown

/** Menu choices that still work behind the lock screen: none of them reaches the workspace's content. */
const ALLOWED_WHILE_LOCKED = new Set(['menu:switch-workspace', 'menu:sign-out', 'menu:check-updates', 'menu:help'])

// The host's menu bar and status-bar menu send these; each is answered by the
// one handler registered for it, here or by the layer above (the settings tab
// is the frame's).
const MENU_EVENTS = [
  'menu:open-settings',
  'menu:new-chat',
  'menu:start-voice',
  'menu:toggle-sidebar',
  'menu:top-up',
  'menu:switch-workspace',
  'menu:sign-out',
  'menu:check-updates',
  'menu:help',
]
const TRAY_EVENTS = ['tray:new-chat', 'tray:notifications', 'tray:settings']

const handlers = new Map<string, DesktopEventHandler>()

/** Answers a menu or status-bar event; the returned function removes this handler again. */
export function onDesktopEvent(name: string, handler: DesktopEventHandler): () => void {
  handlers.set(name, handler)
  return () => {
    if (handlers.get(name) === handler) handlers.delete(name)
  }
}

/** Runs the handler of an event, as if the host had sent it; nothing when none is registered. */
export async function runDesktopEvent(name: string, router: Router, arg = ''): Promise<void> {
  await handlers.get(name)?.(router, arg)
}

/** Opens the settings tab at a section, the way the menu's Settings does. */
export function openSettingsTab(router: Router, section?: string): Promise<void> {
  return runDesktopEvent('menu:open-settings', router, section || 'general')
}

const CORE_HANDLERS: Record<string, DesktopEventHandler> = {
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
for (const [name, handler] of Object.entries(CORE_HANDLERS)) onDesktopEvent(name, handler)

function installAll(router: Router, names: string[], area: string): Promise<unknown> {
  return Promise.all(
    names.map((name) =>
      listen(name, async (e) => {
        if (isScreenLocked() && !ALLOWED_WHILE_LOCKED.has(name)) return
        try {
          await runDesktopEvent(name, router, menuArg(e.payload))
        } catch (error) {
          console.error(area, name, error)
        }
      }),
    ),
  )
}

/** The menu bar's events; installed once at page start, before the desktop store boots. */
export function installMenuListeners(router: Router): Promise<unknown> {
  return installAll(router, MENU_EVENTS, 'menu')
}

/** The status-bar menu's events; installed once the root view has mounted. */
export function installTrayListeners(router: Router): Promise<unknown> {
  return installAll(router, TRAY_EVENTS, 'tray')
}
