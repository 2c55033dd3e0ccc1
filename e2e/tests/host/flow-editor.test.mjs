// The flow editor in the real window, moved by the pointer of the X server:
// Vue Flow's drag handling in the engine users run gives the same saves as in
// Chromium, one after the release and none while the node is held.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { bridge } from '../../lib/page.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app

const STORE = (id) => `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`
const js = (source, ...args) => app.session.execute(source, args)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const puts = async (id) =>
  (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === `/api/listeners/${id}` && r.method === 'PUT')
const rectOf = (selector) =>
  js(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left, r.top, r.width, r.height]`, selector)

// Pointer moves in page coordinates; the page starts below the window's menu bar.
async function pointer() {
  const win = mainWindowId()
  const windowHeight = Number(/HEIGHT=(\d+)/.exec(execFileSync('xdotool', ['getwindowgeometry', '--shell', win]).toString())[1])
  const top = windowHeight - (await js('return window.innerHeight'))
  execFileSync('xdotool', ['windowactivate', '--sync', win])
  const at = (x, y) => execFileSync('xdotool', ['mousemove', '--window', win, String(Math.round(x)), String(Math.round(y + top))])
  return {
    at,
    down: () => execFileSync('xdotool', ['mousedown', '1']),
    up: () => execFileSync('xdotool', ['mouseup', '1']),
    async click(selector) {
      const [x, y, w, h] = await rectOf(selector)
      at(x + w / 2, y + h / 2)
      execFileSync('xdotool', ['click', '1'])
    },
  }
}

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  await bridge(app.session).invoke('plugin:window|set_size', { width: 1400, height: 900 })
  const acme = sim.workspaces[0]
  await signInSaved(app, acme, acme.users.find((u) => u.email === 'grace@acme.test'))
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('a real drag saves once after the release, and a step added by a click joins the tail', async () => {
  await js(`${STORE('tabs')}.openTab('listener', 'l-2', { name: 'l-2' }, { preview: false })`)
  const nodeC = '.vue-flow__node[data-id="c"]'
  await app.session.waitFor(`return !!document.querySelector('${nodeC}')`, { timeout: 20000 })
  // The view is fitted a tick after loading; wait for the node to stop moving.
  let last = null
  await waitFor(async () => {
    const now = JSON.stringify(await rectOf(nodeC))
    const still = now === last
    last = now
    return still
  }, 'the fitted view')

  const mouse = await pointer()
  const [x, y, w] = await rectOf(nodeC)
  mouse.at(x + w / 2, y + 10)
  mouse.down()
  for (let i = 1; i <= 6; i += 1) {
    mouse.at(x + w / 2, y + 10 + i * 15)
    await sleep(30)
  }
  await sleep(1800)
  assert.equal((await puts('l-2')).length, 0, 'nothing saved while the node is held')
  const released = Date.now()
  mouse.up()
  await waitFor(async () => (await puts('l-2')).length === 1, 'the PUT after the release')
  assert.ok(Date.now() - released >= 1400, 'the save waits for the autosave delay')
  await sleep(1700)
  assert.equal((await puts('l-2')).length, 1, 'one save for one drag')
  const flow = (await puts('l-2'))[0].body.flow_schema
  const c = flow.nodes.find((n) => n.id === 'c')
  assert.ok(c.position.y > 310, `moved down: ${JSON.stringify(c.position)}`)
  assert.equal(c.position.y % 20, 0, 'snapped to the grid')
  assert.deepEqual(
    flow.edges.map((e) => [e.id, e.from, e.to]),
    [
      ['e_trigger_1_b', 'trigger_1', 'b'],
      ['e_b_c', 'b', 'c'],
    ],
  )

  await mouse.click('[data-testid="palette-delay"]')
  await waitFor(async () => (await puts('l-2')).length === 2, 'the PUT of the added step')
  const added = (await puts('l-2'))[1].body.flow_schema
  const delay = added.nodes.find((n) => n.id === 'delay_101')
  assert.deepEqual(delay.position, { x: c.position.x, y: c.position.y + 120 })
  assert.ok(added.edges.some((e) => e.id === 'e_c_delay_101' && e.from === 'c' && e.to === 'delay_101'))
})
