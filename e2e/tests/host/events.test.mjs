// An event in the real window: a CSV dragged from another program onto the
// attendee import is read and imported, the attendee export lands in the
// Downloads folder, and an event file's Email opens the app's compose tab.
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
let csv

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const openTab = (type, id, data) => page(`${STORE} pinia._s.get('tabs').openTab(arguments[0], arguments[1], arguments[2])`, [type, id, data])
const shown = (testId, timeout = 20000) => app.session.waitFor(`return !!document.querySelector('[data-testid="${testId}"]')`, { timeout })
const click = (selector) => page('document.querySelector(arguments[0]).click()', [selector])
const requests = async (method, p) => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === method && r.path === p)

async function openAttendees() {
  await openTab('event', '101', { name: 'Spring Summit' })
  await shown('event-section-attendees')
  await click('[data-testid="event-section-attendees"]')
  await shown('event-attendees')
}

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  await signInSaved(app, acme, grace)
  const dir = path.join(app.home, 'to drop')
  mkdirSync(dir)
  csv = path.join(dir, 'guests.csv')
  writeFileSync(csv, 'Name;Email;Company\n"Lee, Sam";sam.lee@example.test;Cobalt Freight\n')
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('a CSV dropped from the desktop onto the import wizard is parsed and imported', async () => {
  await openAttendees()
  await click('[data-testid="attendee-import"]')
  await shown('import-drop-zone')
  const zone = await page(
    'const r = document.querySelector(\'[data-testid="import-drop-zone"]\').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }',
  )
  // Where the window's centre lands on the page tells how page points map to the screen.
  const windowCentre = centre(windowGeometry(mainWindowId()))
  const probe = await dropFilesAt(app, [csv], windowCentre)
  const onMap = await page('return !!document.querySelector(\'[data-testid="import-map"]\')')
  if (!onMap) await dropFilesAt(app, [csv], { x: Math.round(windowCentre.x + zone.x - probe.x), y: Math.round(windowCentre.y + zone.y - probe.y) })
  await shown('import-map', 15000)
  assert.deepEqual(await page('return [...document.querySelectorAll(\'[data-testid="import-map"] th .text-caption\')].map((c) => c.textContent)'), ['Name', 'Email', 'Company'])
  await click('[data-testid="import-check"]')
  await shown('import-summary')
  await click('[data-testid="import-confirm"]')
  await waitFor(async () => (await requests('POST', '/api/events/101/attendees/import/confirm')).some((r) => r.status === 200), 'the import', 15000)
  const [sent] = await requests('POST', '/api/events/101/attendees/import/confirm')
  assert.deepEqual(sent.body.rows, [['Lee, Sam', 'sam.lee@example.test', 'Cobalt Freight']])
  await app.session.waitFor('return document.querySelector(\'[data-testid="event-attendees"]\').textContent.includes("Lee, Sam")', { timeout: 15000 })
})

test('the attendee export lands in the Downloads folder with every cell quoted', async () => {
  await openAttendees()
  await shown('attendee-export')
  await click('[data-testid="attendee-export"]')
  const saved = path.join(app.home, 'Downloads', 'Spring Summit-attendees.csv')
  await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8').includes('Eve Guest'), 'the export in Downloads', 15000)
  const lines = readFileSync(saved, 'utf8').split('\n')
  assert.equal(lines[0], '"Name","Email","Role","RSVP","Type","Travel Mode","Visa Status","Hotel Assignment","Dietary Preferences","Checked In"')
  assert.ok(lines.includes('"Ada Lovelace","ada@example.test","speaker","confirmed","external","flight","","","","No"'), lines.join('\n'))
})

test("an event file's Email opens the compose tab with the file's name and address", async () => {
  await openTab('event', '101', { name: 'Spring Summit' })
  await shown('event-section-files')
  await click('[data-testid="event-section-files"]')
  await shown('file-email')
  await click('[data-testid="file-email"]')
  await shown('compose-view')
  const prefill = await page(`${STORE} const tab = pinia._s.get('tabs').activeTab; return { type: tab.type, prefill: tab.data.prefill }`)
  assert.equal(prefill.type, 'compose')
  assert.equal(prefill.prefill.subject, 'floor-plan.pdf')
  assert.match(prefill.prefill.body, /^floor-plan\.pdf\nhttps?:\/\/.+\/storage\/files\//)
})
