// The screen lock outlives a page reload: the flag is kept per workspace under
// a key of its own that the page start leaves alone, so Reload, a workspace
// switch to the same workspace or a menu shortcut cannot land in an unlocked
// frame.
import { useDesktopStore } from '../stores/desktop'
import { useTenantStore } from '../stores/tenant'

export const LOCK_KEY_PREFIX = 'vask_screen_lock:'

export interface StoredLock {
  manual: boolean
}

function lockKey(): string | null {
  const id = useDesktopStore().activeWorkspace?.id
  return id ? `${LOCK_KEY_PREFIX}${id}` : null
}

export function storedLock(): StoredLock | null {
  const key = lockKey()
  if (!key) return null
  try {
    const raw = localStorage.getItem(key)
    if (raw === null) return null
    const parsed = JSON.parse(raw) as Partial<StoredLock> | null
    return { manual: parsed?.manual === true }
  } catch {
    // an unreadable entry still means locked
    return { manual: true }
  }
}

export function lockScreen(manual: boolean): void {
  useTenantStore().$patch({ screenLocked: true })
  const key = lockKey()
  if (!key) return
  try {
    localStorage.setItem(key, JSON.stringify({ manual } satisfies StoredLock))
  } catch {
    // storage unavailable: the lock holds for this page only
  }
}

export function unlockScreen(): void {
  useTenantStore().$patch({ screenLocked: false })
  const key = lockKey()
  if (!key) return
  try {
    localStorage.removeItem(key)
  } catch {
    // nothing stored
  }
}

/** Re-applies a lock that was on before the page (re)started. */
export function restoreLock(): StoredLock | null {
  const lock = storedLock()
  if (lock) useTenantStore().$patch({ screenLocked: true })
  return lock
}

/** True while the lock screen covers the page; shortcuts, menu and palette actions then do nothing. */
export function isScreenLocked(): boolean {
  try {
    return useTenantStore().screenLocked || storedLock() !== null
  } catch {
    return false
  }
}
