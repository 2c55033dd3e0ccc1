// Forms in the real window: the designer's test run draws typed answers over
// page 1 of the form's PDF, and a mapper box dragged by pointer actions keeps
// its place after a reload.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'
import { makePdf } from '../../../simulator/src/fixtures/file-bytes.mjs'
import { call, multipart } from '../../../simulator/test-support/helpers.mjs'

let keyring
let sim
let app
let acme
let grace

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const openTab = (type, id, data) => page(`${STORE} pinia._s.get('tabs').openTab(arguments[0], arguments[1], arguments[2])`, [type, id, data])
const shown = (selector) => page('return !!document.querySelector(arguments[0])', [selector]).catch(() => false)
async function click(selector) {
  await waitFor(() => shown(selector), selector)
  await page('document.querySelector(arguments[0]).click()', [selector])
}
const api = (method, address, body) => call(sim, `/api${address}`, { method, body, token: grace.token, base: acme.origin })
const rect = (selector) =>
  page('const r = document.querySelector(arguments[0])?.getBoundingClientRect(); return r ? [r.left, r.top, r.width, r.height] : null', [selector])

async function formWithPdf(fields, coordinates) {
  const made = (await api('POST', '/forms-templates', { name: 'Site visit', fields })).json.data
  const { body, headers } = multipart({ pdf: { filename: 'visit.pdf', type: 'application/pdf', bytes: makePdf(['Visit page 1']) } })
  const stored = await call(sim, `/api/forms-templates/${made.id}/store-pdf`, { method: 'POST', body, headers, token: grace.token, base: acme.origin })
  assert.equal(stored.status, 204)
  if (coordinates) await api('PUT', `/forms-templates/${made.id}`, { field_coordinates: coordinates })
  return made
}

// After a reload the frame starts over once more when the saved sign-in is restored: opening is tried until the designer shows.
async function openDesigner(id) {
  const ready = `return !!document.querySelector('[data-testid="form-designer"][data-template="${id}"] [data-testid="canvas-field"]')`
  await waitFor(
    async () => {
      await openTab('forms_template_item', String(id), { name: 'Site visit' }).catch(() => null)
      return page(ready).catch(() => false)
    },
    'the designer',
    30000,
    500,
  )
}

// A dialog grows in from 90 %, and on a busy machine its first frame can come
// late: the page is measured only once it is drawn at its own size.
const settled = (selector) =>
  waitFor(
    () =>
      page('const c = document.querySelector(arguments[0]); return !!c && c.offsetWidth > 0 && Math.abs(c.getBoundingClientRect().width - c.offsetWidth) < 0.5', [
        selector,
      ]).catch(() => false),
    'the page at its own size',
    20000,
  )

const pdfDrawn = (scope) =>
  waitFor(
    () =>
      page(`const c = document.querySelector(arguments[0] + ' [data-testid="pdf-canvas"]');
        if (!c || !c.width) return false;
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200)) return true;
        return false`, [scope]).catch(() => false),
    'the PDF drawn',
    20000,
  )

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

test('the test run draws the typed answers over page 1 of the PDF', async () => {
  const field = { id: 'f_name', type: 'text_field', label: 'Visitor', required: false, width: 'full', options: [], validation: {}, props: {} }
  const form = await formWithPdf([field], { f_name: { page: 1, x: 20, y: 40, width: 40, height: 4, source: 'form_field', textCase: 'upper' } })
  await openDesigner(form.id)
  await click('[data-testid="designer-menu"]')
  await waitFor(() => shown('[data-testid="menu-preview"]'), 'the menu')
  await click('[data-testid="menu-preview"]')
  await pdfDrawn('[data-testid="test-run"]')

  // Typed for real, so the renderer's live answers feed the drawing.
  const input = '[data-testid="test-run"] [data-field="f_name"] input'
  const element = await app.session.cmd('POST', '/element', { using: 'css selector', value: input })
  const id = Object.values(element)[0]
  await app.session.cmd('POST', `/element/${id}/value`, { text: 'ann lee' })
  const drawn = '[data-testid="test-run"] [data-testid="test-drawn"][data-key="f_name"]'
  await waitFor(() => page('return document.querySelector(arguments[0])?.textContent?.trim() === "ANN LEE"', [drawn]).catch(() => false), 'the answer drawn')
  await settled('[data-testid="test-run"] [data-testid="pdf-canvas"]')
  const [cx, cy, cw, ch] = await rect('[data-testid="test-run"] [data-testid="pdf-canvas"]')
  const [bx, by] = await rect(drawn)
  assert.ok(Math.abs(bx - cx - cw * 0.2) < 2, `x at 20 % (${bx - cx} of ${cw})`)
  assert.ok(Math.abs(by - cy - ch * 0.4) < 2, `y at 40 % (${by - cy} of ${ch})`)
  await click('[data-testid="test-run-close"]')
})

test('a mapper box dragged by the pointer keeps its percentages after a reload', async () => {
  const field = { id: 'f_site', type: 'text_field', label: 'Site', required: false, width: 'full', options: [], validation: {}, props: {} }
  const form = await formWithPdf([field], { f_site: { page: 1, x: 10, y: 10, width: 20, height: 4, source: 'form_field' } })
  await openDesigner(form.id)
  await click('[data-testid="designer-map"]')
  await pdfDrawn('[data-testid="pdf-mapper"]')
  const box = '[data-testid="pdf-mapper"] [data-testid="page-box"]'
  await waitFor(() => shown(box), 'the box')
  await settled('[data-testid="pdf-mapper"] [data-testid="pdf-canvas"]')
  const [left, top] = await rect(box)
  const [, , pageWidth, pageHeight] = await rect('[data-testid="pdf-mapper"] [data-testid="pdf-canvas"]')
  const dx = Math.round(pageWidth * 0.3)
  const dy = Math.round(pageHeight * 0.2)
  const steps = [{ type: 'pointerMove', origin: 'viewport', x: Math.round(left + 8), y: Math.round(top + 6) }, { type: 'pointerDown', button: 0 }]
  // Moves without a duration: the driver may end a timed move short of its point when the machine is busy.
  for (let i = 0; i < 5; i++) steps.push({ type: 'pointerMove', origin: 'pointer', x: Math.round(dx / 5), y: Math.round(dy / 5), duration: 0 }, { type: 'pause', duration: 30 })
  steps.push({ type: 'pointerUp', button: 0 })
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: steps }] })
  await app.session.cmd('DELETE', '/actions')
  const moved = await waitFor(
    () => page('return document.querySelector(\'[data-testid="mapper-position"]\')?.textContent?.trim()').catch(() => null),
    'the new place',
  )
  const [, x, y] = /^x (\d+)% · y (\d+)%/.exec(moved).map(Number)
  assert.ok(Math.abs(x - 40) <= 1 && Math.abs(y - 30) <= 1, moved)

  await click('[data-testid="mapper-close"]')
  const stored = await waitFor(async () => {
    const c = (await api('GET', `/forms-templates/${form.id}`)).json.data.field_coordinates?.f_site
    return c && c.x !== 10 && c
  }, 'the place saved')
  await page('location.reload()')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')', {
    timeout: 30000,
  })
  await openDesigner(form.id)
  await click('[data-testid="designer-map"]')
  await pdfDrawn('[data-testid="pdf-mapper"]')
  await click('[data-testid="pdf-mapper"] [data-testid="mapper-item"]')
  const again = await waitFor(
    () => page('return document.querySelector(\'[data-testid="mapper-position"]\')?.textContent?.trim()').catch(() => null),
    'the place after the reload',
  )
  assert.equal(again, `x ${Math.round(stored.x)}% · y ${Math.round(stored.y)}% · 20 × 4%`)
  await settled('[data-testid="pdf-mapper"] [data-testid="pdf-canvas"]')
  const [bx, by] = await rect(box)
  const [cx, cy, cw, ch] = await rect('[data-testid="pdf-mapper"] [data-testid="pdf-canvas"]')
  assert.ok(Math.abs(bx - cx - (cw * stored.x) / 100) < 2 && Math.abs(by - cy - (ch * stored.y) / 100) < 2, 'the box drawn where it was stored')
})
