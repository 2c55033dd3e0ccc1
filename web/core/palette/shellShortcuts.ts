// Keyboard shortcuts of the desktop page, on Ctrl (or Command), and the
// status-bar menu's listeners, which are installed with them.
import type { Router } from 'vue-router'
import { installTrayListeners, openSettingsTab } from '../bridge/desktopEvents'
import { useDesktopStore } from '../stores/desktop'
import { PALETTE_EVENT, navigate, raise, screenLocked, switchToWorkspace } from './desktopActions'

/** The action for a key press, or null when the press is not a shortcut here. */
export function shortcutFor(event: KeyboardEvent, router: Router): (() => unknown) | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null
  const key = event.key.toLowerCase()
  if (key === 'n' && !event.shiftKey) return () => raise('vask:focus-chat')
  if (key === 't' && !event.shiftKey) return () => navigate(router, '/terminal')
  if (key === 'f' && event.shiftKey) return () => navigate(router, '/files')
  if (key === ',' && !event.shiftKey) return () => openSettingsTab(router, 'general')
  if (key === 'k' && !event.shiftKey) return () => raise(PALETTE_EVENT)
  const digit = /^Digit([1-9])$/.exec(event.code)?.[1] ?? (/^[1-9]$/.test(event.key) ? event.key : null)
  if (digit && !event.shiftKey) {
    const index = Number(digit) - 1
    if (!useDesktopStore().workspaces[index]) return null
    return () => switchToWorkspace(index)
  }
  return null
}

/** Installs the shortcuts (removed by the returned function) and the status-bar listeners (kept for the page's life). */
export function installShellShortcuts(router: Router): () => void {
  void installTrayListeners(router)
  const onKey = (event: KeyboardEvent) => {
    if (screenLocked()) return
    const action = shortcutFor(event, router)
    if (!action) return
    event.preventDefault()
    // The terminal's own key handling must not see a shortcut as typing.
    event.stopPropagation()
    try {
      const result = action()
      if (result instanceof Promise) result.catch((error) => console.error('shortcut', error))
    } catch (error) {
      console.error('shortcut', error)
    }
  }
  document.addEventListener('keydown', onKey, true)
  return () => document.removeEventListener('keydown', onKey, true)
}
