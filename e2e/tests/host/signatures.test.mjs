// Documents and e-signatures in the real window: a document's PDF export
// lands in Downloads, a PDF dragged from another program onto an envelope's
// drop zone uploads and attaches, and a signer sees the PDF drawn and signs
// with a signature drawn by pointer actions.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { centre, dropFilesAt, windowGeometry } from '../../lib/native_drop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'
import { makePdf } from '../../../simulator/src/fixtures/file-bytes.mjs'
import { call } from '../../../simulator/test-support/helpers.mjs'

let keyring
let sim
let app
let acme
let grace

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const openTab = (type, id, data) => page(`${STORE} pinia._s.get('tabs').openTab(arguments[0], arguments[1], arguments[2])`, [type, id, data])
const shown = (selector) => page('return !!document.querySelector(arguments[0])', [selector]).catch(() => false)
const click = (selector) => page('document.querySelector(arguments[0]).click()', [selector])
const api = (method, address, body) => call(sim, `/api${address}`, { method, body, token: grace.token, base: acme.origin })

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

// What became of an export that never landed: the PDF's request, the
// download folder and the host's download lines.
async function exportState() {
  const asked = (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path.endsWith('/pdf-preview')).map((r) => r.status)
  const folder = path.join(app.home, 'Downloads')
  const files = existsSync(folder) ? readdirSync(folder) : []
  const logs = path.join(app.home, 'data')
  const lines = (existsSync(logs) ? readdirSync(logs, { recursive: true }) : [])
    .filter((f) => String(f).endsWith('.log'))
    .flatMap((f) => readFileSync(path.join(logs, String(f)), 'utf8').split('\n'))
    .filter((line) => /download/i.test(line))
  return `pdf-preview answers ${JSON.stringify(asked)}, Downloads ${JSON.stringify(files)}, host: ${JSON.stringify(lines.slice(-10))}`
}

test('Export to PDF saves the document into Downloads', async () => {
  await openTab('document', 'd-4', { id: 'd-4', name: 'Handbook', displayName: 'Handbook' })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="dv-menu"]\') && !!document.querySelector(".ProseMirror")', { timeout: 20000 })
  await click('[data-testid="dv-menu"]')
  await waitFor(() => shown('[data-testid="dv-export"]'), 'the menu')
  await click('[data-testid="dv-export"]')
  const saved = path.join(app.home, 'Downloads', 'Handbook.pdf')
  try {
    await waitFor(() => existsSync(saved) && readFileSync(saved).length > 100, 'Handbook.pdf in Downloads', 60000)
  } catch (error) {
    throw new Error(`${error.message}; ${await exportState()}`, { cause: error })
  }
  assert.equal(readFileSync(saved).subarray(0, 5).toString(), '%PDF-')
})

test('a PDF dropped from the desktop onto the envelope uploads and attaches', async () => {
  const dir = path.join(app.home, 'to sign')
  mkdirSync(dir, { recursive: true })
  const file = path.join(dir, 'lease terms.pdf')
  const bytes = makePdf(['Lease page 1'])
  writeFileSync(file, bytes)
  await openTab('signature_envelope', 'new', { name_key: 'ext_signatures.newEnvelope', isNew: true })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="ev-dropzone"]\')', { timeout: 20000 })

  // Where the window's centre lands on the page tells where to aim at the zone.
  const windowCentre = centre(windowGeometry(mainWindowId()))
  const atCentre = await dropFilesAt(app, [file], windowCentre)
  const zone = await page('const r = document.querySelector(\'[data-testid="ev-dropzone"]\').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }')
  await dropFilesAt(app, [file], { x: Math.round(windowCentre.x + zone.x - atCentre.x), y: Math.round(windowCentre.y + zone.y - atCentre.y) })
  const attached = await waitFor(
    () => page('return document.querySelector(\'[data-testid="ev-attached"]\')?.textContent?.trim()').catch(() => null),
    'the attached name',
    15000,
  )
  assert.equal(attached, 'lease terms.pdf')
  const stored = (await api('GET', '/files?folder_id=null&per_page=200&page=1')).json.data.files.find((f) => f.name === 'lease terms.pdf')
  assert.equal(stored?.size, bytes.length)
})

test('the signing view draws the PDF and signs with a signature drawn by the pointer', async () => {
  const envelope = (await api('POST', '/signatures', { name: 'March invoice', source_file_id: 'fi-2' })).json.data
  const ann = (await api('POST', `/signatures/${envelope.id}/recipients`, { name: 'Ann', email: 'ann@x.test' })).json.data
  const field = { recipient_id: ann.id, type: 'signature', page_number: 1, x_percent: 10, y_percent: 70, width_percent: 30, height_percent: 8, required: true }
  await api('POST', `/signatures/${envelope.id}/fields`, { fields: [field] })
  await api('POST', `/signatures/${envelope.id}/send`)
  const { token } = (await sim.control('GET', '/control/outbox?workspace=acme')).messages.find((m) => m.envelope_id === envelope.id)

  await openTab('signature_signing', token, {})
  const drawn = await waitFor(
    () =>
      page(`const c = document.querySelector('[data-testid="signing-view"] [data-testid="pdf-canvas"]');
        if (!c || !c.width) return false;
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200)) return true;
        return false`).catch(() => false),
    'the PDF drawn',
    20000,
  )
  assert.ok(drawn)
  await click('[data-testid="signing-field"][data-type="signature"] button')
  await waitFor(() => shown('[data-testid="capture-canvas"]'), 'the capture dialog')
  // let the dialog finish growing in (the canvas at its full 460 px) before aiming at it
  let last = null
  await waitFor(async () => {
    const box = await page('const r = document.querySelector(\'[data-testid="capture-canvas"]\').getBoundingClientRect(); return [r.left, r.top, r.width].join()')
    const still = box === last && Number(box.split(',')[2]) >= 459.5
    last = box
    return still
  }, 'the canvas in place')
  const [left, top] = last.split(',').map(Number)
  const strokes = [{ type: 'pointerMove', origin: 'viewport', x: Math.round(left + 60), y: Math.round(top + 100) }, { type: 'pointerDown', button: 0 }]
  for (let i = 1; i <= 10; i++) strokes.push({ type: 'pointerMove', origin: 'pointer', x: 28, y: i % 2 ? -30 : 30, duration: 30 })
  strokes.push({ type: 'pointerUp', button: 0 })
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: strokes }] })
  await app.session.cmd('DELETE', '/actions')
  await waitFor(() => page('return document.querySelector(\'[data-testid="capture-adopt"]\')?.disabled === false'), 'something drawn')
  await click('[data-testid="capture-adopt"]')
  await waitFor(() => shown('[data-testid="signing-field"] img'), 'the signature on the page')
  await click('[data-testid="signing-finish"]')
  await waitFor(() => page('return document.querySelector(\'[data-testid="signing-view"]\')?.dataset.state === "thanks"'), 'the thank-you state', 15000)
  const signed = (await api('GET', `/signatures/${envelope.id}/audit`)).json.data.find((e) => e.event_type === 'signed')
  assert.equal(signed.description, 'Signed by Ann with a drawn signature')
})
