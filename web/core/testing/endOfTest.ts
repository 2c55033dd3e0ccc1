// Loaded before every test file, after the watch on left-over work, so its
// clean-up runs before that watch looks. A test ends as a session does on the
// page: its views go, the loads it started are let finish, then the stores
// drop their state and stop their timers (a pending tab sync, a live-update
// poll).
import { afterEach } from 'vitest'
import { runSessionEndHooks, sessionEndHookNames } from '../session/lifecycle'
import { requestsSettled } from './leftovers'

const MOUNTED = Symbol.for('vask.testing.mountedViews')

afterEach(async () => {
  const views = (globalThis as typeof globalThis & { [MOUNTED]?: Set<() => void> })[MOUNTED]
  for (const unmount of [...(views ?? [])]) unmount()
  await requestsSettled()
  // Only a file that loaded stores has hooks; the store library is loaded then, not for every file.
  if (sessionEndHookNames().length === 0) return
  const { getActivePinia } = await import('pinia')
  if (!getActivePinia()) return
  runSessionEndHooks()
  await requestsSettled()
})
