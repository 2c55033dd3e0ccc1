// The core's signed-in page for frame tests, with both HTTP clients trusting
// the run's simulator; and a seeded user by e-mail.
import { api } from '../../core/http/api'
import { globalClient } from '../../core/http/globalClient'
import { signInTo as coreSignInTo } from '../../core/testing/session'
import { trustSimulator, type Simulator, type SimUser, type SimWorkspace } from '../../core/testing/simulator'

export function signInTo(sim: Simulator, workspace: SimWorkspace, user: SimUser = workspace.users[0]): Promise<string> {
  trustSimulator(sim, globalClient, api)
  return coreSignInTo(sim, workspace, user)
}

export const userOf = (workspace: SimWorkspace, email: string): SimUser => {
  const found = workspace.users.find((u) => u.email === email)
  if (!found) throw new Error(`no seeded user ${email}`)
  return found
}
