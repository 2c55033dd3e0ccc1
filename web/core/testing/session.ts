// A signed-in page against the simulator without the session view: the
// workspace saved and connected through the desktop store, and the tenant
// store holding the token, user and tenant record as the session start leaves
// them. Import it after the fake host is installed.
import { globalClient } from '../http/globalClient'
import { useDesktopStore } from '../stores/desktop'
import { useTenantStore } from '../stores/tenant'
import { freshToken, type Simulator, type SimUser, type SimWorkspace } from './simulator'

export async function signInTo(sim: Simulator, workspace: SimWorkspace, user: SimUser = workspace.users[0]): Promise<string> {
  const token = await freshToken(sim, workspace, user)
  await useDesktopStore().addWorkspace({ domain: workspace.domain, token, name: workspace.name })
  const tenant = useTenantStore()
  tenant.setToken(token)
  const [me, record] = await Promise.all([globalClient.get('/api/user'), globalClient.get('/api/tenant')])
  tenant.setUser(me.data.data)
  tenant.setTenant(record.data)
  return token
}
