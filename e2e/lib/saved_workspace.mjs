// Puts a workspace in the program's saved state, as an earlier sign-in leaves
// it (the record in the store file, the token in the keyring), and reloads
// the page, which then signs in silently. Needs a keyring on the bus.
import { bridge } from './page.mjs'
import { mark } from './profile.mjs'

const STORE = 'workspaces.json'

export async function signInSaved(app, workspace, user, { timeout = 30000 } = {}) {
  mark('test body')
  const host = bridge(app.session)
  const id = workspace.domain.toLowerCase()
  await host.invoke('credential_set', { account: id, secret: user.token })
  await host.invoke('plugin:store|load', { path: STORE })
  await host.invoke('plugin:store|set', {
    path: STORE,
    key: 'workspaces',
    value: [{ id, domain: id, name: workspace.name, protocol: 'https', addedAt: Date.now() }],
  })
  await host.invoke('plugin:store|set', { path: STORE, key: 'lastActiveWorkspace', value: id })
  await host.invoke('plugin:store|save', { path: STORE })
  await app.session.execute('location.reload()')
  await app.session.waitFor('return !!document.querySelector("[data-testid=signed-in-frame]")', { timeout })
  mark('desktop: sign-in')
  return host
}
