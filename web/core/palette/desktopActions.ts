// The desktop's own places and the saved workspaces, reached from the
// command palette and the keyboard shortcuts alike. Nothing runs while the
// screen is locked: the lock must not be left through a reload, a workspace
// switch or the local views.
import type { Router } from 'vue-router'
import { useDesktopStore } from '../stores/desktop'
import { isScreenLocked } from '../session/screenLock'
import { reloadPage } from '../page'
import { describeError } from '../logging/describeError'

export const PALETTE_EVENT = 'vask:command-palette'

export function raise(name: string): void {
  window.dispatchEvent(new Event(name))
}

/** The lock holds from the page's start: its flag outlives a reload. */
export function screenLocked(): boolean {
  return isScreenLocked()
}

export function navigate(router: Router, path: string): Promise<void> {
  return router.push(path).then(
    () => undefined,
    () => undefined,
  )
}

/** Switches to the saved workspace at that index; a fresh page then starts its session. */
export async function switchToWorkspace(index: number): Promise<boolean> {
  const desktop = useDesktopStore()
  const record = desktop.workspaces[index]
  if (!record) return false
  try {
    await desktop.connectWorkspace(record.id)
    reloadPage()
  } catch (error) {
    console.error('Workspace switch failed:', describeError(error))
  }
  return true
}
