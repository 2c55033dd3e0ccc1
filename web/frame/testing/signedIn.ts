// A signed-in page against the real simulator for frame tests: the workspace
// saved and bound in the (fake) desktop host, and the tenant store holding the
// user's token, user and tenant records from the server. Install a FakeHost
// before importing page modules, so the page runs in desktop mode.
import { useDesktopStore } from '../../core/stores/desktop'
import { useTenantStore } from '../../core/stores/tenant'
import { api } from '../../core/http/api'
import { globalClient } from '../../core/http/globalClient'
import { freshToken, trustSimulator, type Simulator, type SimUser, type SimWorkspace } from '../../core/testing/simulator'

export async function signInTo(sim: Simulator, workspace: SimWorkspace, user: SimUser = workspace.users[0]): Promise<string> {
  trustSimulator(sim, globalClient, api)
  const token = await freshToken(sim, workspace, user)
  await useDesktopStore().addWorkspace({ domain: workspace.domain, token, name: workspace.name })
  const tenant = useTenantStore()
  tenant.setToken(token)
  const [me, record] = await Promise.all([globalClient.get('/api/user'), globalClient.get('/api/tenant')])
  tenant.setUser(me.data.data)
  tenant.setTenant(record.data)
  return token
}

export const userOf = (workspace: SimWorkspace, email: string): SimUser => {
  const found = workspace.users.find((u) => u.email === email)
  if (!found) throw new Error(`no seeded user ${email}`)
  return found
}
