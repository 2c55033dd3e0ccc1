// A real window signed in as grace at acme whose system browser is the
// stand-in: a keyring, the simulator, a home of the window's own where the
// stand-in reads what the person at the browser does and logs what it is
// given, and the desktop's handlers registered under that home.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from './desktop.mjs'
import { startKeyring } from './keyring.mjs'
import { registerHandlers } from './desktop_handlers.mjs'
import { signInSaved } from './saved_workspace.mjs'
import { startSimulator } from '../../simulator/src/index.mjs'

/**
 * `follow`: whether the person at the browser follows the page's link back.
 * `prepare({ home, dirs })` runs once the handlers are registered, before the
 * sign-in. `close()` stops everything, also after a set-up that failed.
 */
export async function browserWindow({ name, follow, prepare }) {
  const made = {}
  const close = async () => {
    await made.app?.close()
    await made.sim?.stop()
    await made.keyring?.stop()
    if (made.home) rmSync(made.home, { recursive: true, force: true })
  }
  try {
    made.keyring = await startKeyring()
    made.sim = await startSimulator({ wsScheme: 'http' })
    const acme = made.sim.workspaces[0]
    const grace = acme.users.find((u) => u.email === 'grace@acme.test')
    const home = (made.home = mkdtempSync(path.join(tmpdir(), `vask-${name}-`)))
    writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: made.sim.caPath, follow }))
    const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
    const app = (made.app = await launchDesktop({ home, trustCa: made.sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } }))
    registerHandlers(app, dirs)
    await prepare?.({ home, dirs })
    await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
    await signInSaved(app, acme, grace)
    await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')', { timeout: 20000 })
    /** A log the stand-ins write under the home, empty until written. */
    const readLog = (file) => (existsSync(path.join(home, file)) ? readFileSync(path.join(home, file), 'utf8') : '')
    return { sim: made.sim, app, acme, grace, home, dirs, readLog, close }
  } catch (error) {
    await close()
    throw error
  }
}
