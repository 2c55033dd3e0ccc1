// The file roads in the real window: files dragged from another program onto
// the file manager upload with their exact bytes (and nowhere else), a
// download lands in the Downloads folder without overwriting, and a PDF's
// first page is drawn with the worker from the program's own assets.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { request } from 'node:https'
import path from 'node:path'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { centre, dropFilesAt, windowGeometry } from '../../lib/native_drop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

let keyring
let sim
let app
let acme
let grace
let files

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const openTab = (type, id, data) => page(`${STORE} pinia._s.get('tabs').openTab(arguments[0], arguments[1], arguments[2])`, [type, id, data])
const uploads = async () => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.method === 'POST' && r.path === '/api/files/upload')

/** A request on the workspace as Grace (GET unless a JSON body is given); resolves the answer's bytes. */
function fetchAsGrace(address, body) {
  const headers = { Authorization: `Bearer ${grace.token}`, Accept: '*/*', ...(body ? { 'Content-Type': 'application/json' } : {}) }
  return new Promise((resolve, reject) => {
    const req = request(new URL(address, acme.origin), { method: body ? 'PUT' : 'GET', ca: readFileSync(sim.caPath), headers }, (res) => {
      const chunks = []
      res.on('data', (c) => chunks.push(c))
      res.on('end', () => resolve({ status: res.statusCode, bytes: Buffer.concat(chunks) }))
    })
    req.on('error', reject)
    req.end(body ? JSON.stringify(body) : undefined)
  })
}

async function storedBytes(name) {
  const listing = JSON.parse((await fetchAsGrace('/api/files?folder_id=null&per_page=200&page=1')).bytes.toString())
  const file = listing.data.files.find((f) => f.name === name)
  if (!file) return null
  const { url } = JSON.parse((await fetchAsGrace(`/api/files/${file.id}/download`)).bytes.toString()).data
  return (await fetchAsGrace(url)).bytes
}

/** Drags the test's files to a screen point; answers where the page heard the drop. */
const dropAt = (point) => dropFilesAt(app, files, point)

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
  files = [['quarter report.txt', Buffer.from('first file\r\n\u0000\u00ff end')], ['Überblick ß.csv', Buffer.from('a;b\n1;2\n')]].map(([name, bytes]) => {
    const file = path.join(dir, name)
    writeFileSync(file, bytes)
    return file
  })
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('files dropped on the file manager upload with their bytes; a drop beside it uploads nothing', async () => {
  await openTab('file_dropper', 'root', { name: 'Files', folder_id: null })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="fm-folder"]\')', { timeout: 20000 })
  await sim.control('DELETE', '/control/requests')

  // Beside the zone: a point of the page outside the file manager, found from
  // where the window's centre lands on the page.
  const windowCentre = centre(windowGeometry(mainWindowId()))
  const zone = await page('const r = document.querySelector(\'[data-testid="file-manager"]\').getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }')
  const atCentre = await dropAt(windowCentre)
  const inZone = atCentre.x >= zone.left && atCentre.x <= zone.left + zone.width && atCentre.y >= zone.top && atCentre.y <= zone.top + zone.height
  assert.ok(inZone, `the window's centre ${JSON.stringify(atCentre)} lies on the file manager ${JSON.stringify(zone)}`)
  await waitFor(async () => (await uploads()).length === 2, 'both uploads', 15000)
  for (const file of files) {
    const bytes = await waitFor(() => storedBytes(path.basename(file)), `the stored ${path.basename(file)}`)
    assert.deepEqual(bytes, readFileSync(file), path.basename(file))
  }

  const outside = zone.left > 40 ? { x: zone.left - 20, y: zone.top + zone.height / 2 } : { x: zone.left + 40, y: Math.max(5, zone.top - 15) }
  await sim.control('DELETE', '/control/requests')
  await dropAt({ x: Math.round(windowCentre.x + outside.x - atCentre.x), y: Math.round(windowCentre.y + outside.y - atCentre.y) })
  await sleep(1500) // the zone would have read and sent the files by now
  assert.equal((await uploads()).length, 0)
})

test('a download lands in the Downloads folder with its bytes; the second of a name counts up', async () => {
  await openTab('file', 'fi-2', { id: 'fi-2', name: 'march.pdf' })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="fv-download"]\')', { timeout: 20000 })
  const downloads = path.join(app.home, 'Downloads')
  const expected = await storedBytesById('fi-2')
  for (const name of ['march.pdf', 'march (1).pdf']) {
    await page('document.querySelector(\'[data-testid="fv-download"]\').click()')
    const saved = path.join(downloads, name)
    await waitFor(() => existsSync(saved) && readFileSync(saved).length === expected.length, `${name} in Downloads`, 15000)
    assert.deepEqual(readFileSync(saved), expected)
    await waitFor(() => page('return document.querySelector(\'[data-testid="download-notice"]\')?.textContent?.includes(arguments[0])', [`Saved to Downloads: ${name}`]).catch(() => false), 'the notice')
  }
})

test('a file named like a path is saved under its last segment without control characters, inside Downloads', async () => {
  const renamed = await fetchAsGrace('/api/files/fi-4', { name: '../../outside/notes\u0007 copy.txt' })
  assert.equal(renamed.status, 200)
  await openTab('file', 'fi-4', { id: 'fi-4', name: 'notes.txt' })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="fv-download"]\')', { timeout: 20000 })
  const expected = await storedBytesById('fi-4')
  await page('document.querySelector(\'[data-testid="fv-download"]\').click()')
  const saved = path.join(app.home, 'Downloads', 'notes copy.txt')
  await waitFor(() => existsSync(saved) && readFileSync(saved).length === expected.length, 'notes copy.txt in Downloads', 15000)
  assert.deepEqual(readFileSync(saved), expected)
  assert.equal(existsSync(path.join(app.home, 'outside')), false)
  await waitFor(() => page('return document.querySelector(\'[data-testid="download-notice"]\')?.textContent?.includes(arguments[0])', ['Saved to Downloads: notes copy.txt']).catch(() => false), 'the notice')
})

async function storedBytesById(id) {
  const { url } = JSON.parse((await fetchAsGrace(`/api/files/${id}/download`)).bytes.toString()).data
  return (await fetchAsGrace(url)).bytes
}

test('a PDF in the file view has its first page drawn', async () => {
  await openTab('file', 'fi-2', { id: 'fi-2', name: 'march.pdf' })
  const drawn = await waitFor(
    () =>
      page(`const c = document.querySelector('[data-testid="file-view"] [data-testid="pdf-canvas"]');
        if (!c || !c.width) return false;
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200)) return true;
        return false`).catch(() => false),
    'page 1 drawn',
    20000,
  )
  assert.ok(drawn)
  assert.equal(await page('return document.querySelector(\'[data-testid="pdf-pages"]\').dataset.pages'), '2')
})
