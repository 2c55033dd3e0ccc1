// Whether the workspace's phone system is set up: asked once per page life
// and workspace, remembered once it says yes. A failure counts as not set up,
// and a "no" is asked again so finishing the set-up is seen.
import { api } from '@core/http/api'
import { useTenantStore } from '@core/stores/tenant'

const confirmed = new Set<string>()
const asking = new Map<string, Promise<boolean>>()

const workspaceKey = () => String(useTenantStore().tenant?.id ?? '')

export function isDialerSetUp(): Promise<boolean> {
  const key = workspaceKey()
  if (confirmed.has(key)) return Promise.resolve(true)
  let run = asking.get(key)
  if (!run) {
    run = api
      .get('/ext_dialer/onboarding-status')
      .then((answer) => answer.data?.onboarded === true)
      .catch(() => false)
      .then((onboarded) => {
        if (onboarded) confirmed.add(key)
        return onboarded
      })
      .finally(() => asking.delete(key))
    asking.set(key, run)
  }
  return run
}

/** Set-up finished in this page: no need to ask again. */
export function markDialerSetUp(): void {
  confirmed.add(workspaceKey())
}

/** For tests: forget every answer. */
export function forgetDialerSetUp(): void {
  confirmed.clear()
  asking.clear()
}
