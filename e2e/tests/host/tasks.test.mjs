// Tasks and project boards in the real window: a task's output file lands in
// the Downloads folder with the server's bytes, and a file dragged from
// another program onto a card's attachments uploads.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { centre, dropFilesAt, windowGeometry } from '../../lib/native_drop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let acme
let grace

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const openTab = (type, id, data) => page(`${STORE} pinia._s.get('tabs').openTab(arguments[0], arguments[1], arguments[2])`, [type, id, data])
const shown = (testId, timeout = 20000) => app.session.waitFor(`return !!document.querySelector('[data-testid="${testId}"]')`, { timeout })
const click = (selector) => page(`document.querySelector(arguments[0]).click()`, [selector])
const requests = async (method, p) => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === method && r.path === p)

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  await signInSaved(app, acme, grace)
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('a task output file lands in the Downloads folder with the server’s bytes', async () => {
  const bytes = 'region,total\nnorth,12\nsouth,7\n'
  await sim.control('POST', `/control/workspaces/${acme.slug}/tasks`, {
    id: 'th-1',
    name: 'Regional totals',
    status: 'completed',
    files: [{ id: 'of-9', name: '2025-03-01/totals.csv', size: bytes.length, content: bytes }],
  })
  await openTab('task', 'th-1', { name: 'Regional totals' })
  await shown('task-file-of-9')
  await click('[data-testid="task-file-of-9"]')
  const saved = path.join(app.home, 'Downloads', 'totals.csv')
  await waitFor(() => existsSync(saved) && readFileSync(saved).length === bytes.length, 'totals.csv in Downloads', 15000)
  assert.equal(readFileSync(saved, 'utf8'), bytes)
  const [get] = await requests('GET', '/api/tasks/th-1/files/of-9/download')
  assert.equal(get.bearer, true)
})

test('a file dropped from the desktop onto a card’s attachments uploads', async () => {
  const dir = path.join(app.home, 'to attach')
  mkdirSync(dir, { recursive: true })
  const file = path.join(dir, 'site map.txt')
  writeFileSync(file, 'home\nabout\ncontact\n')

  await openTab('task_manager_item', 'pr-1', { name: 'Website relaunch' })
  await shown('tm-card-cd-1')
  await click('[data-testid="tm-card-cd-1"]')
  await shown('tm-drop-zone')
  await page('document.querySelector(\'[data-testid="tm-drop-zone"]\').scrollIntoView({ block: "center" })')
  const zone = await page(
    'const r = document.querySelector(\'[data-testid="tm-drop-zone"]\').getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, x: r.left + r.width / 2, y: r.top + r.height / 2 }',
  )
  // Where the window's centre lands on the page tells how page points map to the screen.
  const windowCentre = centre(windowGeometry(mainWindowId()))
  const uploads = () => requests('POST', '/api/ext/task_manager/pr-1/cards/cd-1/attachments')
  const probe = await dropFilesAt(app, [file], windowCentre)
  // A probe that landed well inside the zone uploads by itself; one near its edge or outside it is aimed again.
  const inside = probe.x > zone.left + 2 && probe.x < zone.right - 2 && probe.y > zone.top + 2 && probe.y < zone.bottom - 2
  if (!inside) {
    await dropFilesAt(app, [file], { x: Math.round(windowCentre.x + zone.x - probe.x), y: Math.round(windowCentre.y + zone.y - probe.y) })
  }
  await waitFor(async () => (await uploads()).some((r) => r.status === 200), 'the upload', 15000)
  await app.session.waitFor(`return [...document.querySelectorAll('[data-testid="tm-attachment-name"]')].some((a) => a.textContent === 'site map.txt')`, { timeout: 10000 })
})
