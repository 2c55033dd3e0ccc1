// A signed-in page for store tests: the workspace connected in the desktop
// store, and the token, user and tenant record loaded from the simulator as
// the session start loads them. Install the fake host before importing this.
import { useDesktopStore } from '../stores/desktop'
import { useTenantStore } from '../stores/tenant'
import { globalClient } from '../http/globalClient'
import type { SimUser, SimWorkspace } from './simulator'

export async function signInTo(workspace: SimWorkspace, user: SimUser = workspace.users[0]): Promise<void> {
  await useDesktopStore().addWorkspace({ domain: workspace.domain, token: user.token, name: workspace.name })
  const tenant = useTenantStore()
  tenant.setToken(user.token)
  const me = await globalClient.get('/api/user')
  tenant.setUser(me.data?.data ?? me.data)
  await tenant.fetchTenant()
}
