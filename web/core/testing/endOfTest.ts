// Loaded before every test file, after the watch on left-over work, so its
// clean-up runs before that watch looks. A test ends as a session does on the
// page: its views go, the loads it started are let finish, then the stores
// drop their state and stop their timers (a pending tab sync, a live-update
// poll).
import { afterEach } from 'vitest'
import { getActivePinia } from 'pinia'
import { runSessionEndHooks } from '../session/lifecycle'
import { requestsSettled } from './leftovers'

const MOUNTED = Symbol.for('vask.testing.mountedViews')

afterEach(async () => {
  const views = (globalThis as typeof globalThis & { [MOUNTED]?: Set<() => void> })[MOUNTED]
  for (const unmount of [...(views ?? [])]) unmount()
  await requestsSettled()
  if (!getActivePinia()) return
  runSessionEndHooks()
  await requestsSettled()
})
