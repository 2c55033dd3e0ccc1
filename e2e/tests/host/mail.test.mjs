// Mail in the real window: Google connected through the system browser and
// the oauth-complete link, an attachment saved into Downloads, a PDF dragged
// from another program onto the compose view, and a link in a message opened
// in the system browser while the page stays.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { request } from 'node:https'
import path from 'node:path'
import { mainWindowId } from '../../lib/desktop.mjs'
import { centre, dropFilesAt, windowGeometry } from '../../lib/native_drop.mjs'
import { browserWindow } from '../../lib/browser_window.mjs'
import { waitFor } from '../../lib/wait.mjs'

let sim
let app
let acme
let grace
let home
let readLog
let close

const page = (script, args = []) => app.session.execute(script, args)
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const openTab = (type, id, data) => page(`${STORE} pinia._s.get('tabs').openTab(arguments[0], arguments[1], arguments[2])`, [type, id, data])
const present = (testId) => page(`return !!document.querySelector('[data-testid="${testId}"]')`)
const browserLog = () => readLog('browser.log')

function asGrace(method, address, body) {
  return new Promise((resolve, reject) => {
    const req = request(
      new URL(address, acme.origin),
      { method, ca: readFileSync(sim.caPath), headers: { Authorization: `Bearer ${grace.token}`, Accept: 'application/json', 'Content-Type': 'application/json' } },
      (res) => {
        res.resume()
        res.on('end', () => (res.statusCode < 300 ? resolve() : reject(new Error(`${method} ${address}: ${res.statusCode}`))))
      },
    )
    req.on('error', reject)
    req.end(body ? JSON.stringify(body) : undefined)
  })
}

before(async () => {
  ;({ sim, app, acme, grace, home, readLog, close } = await browserWindow({ name: 'mail', follow: true }))
})

after(() => close?.())

test('Google connected through the system browser and the oauth-complete link lists the new inbox', async () => {
  await asGrace('POST', '/api/inbox/byok/google', { client_id: 'g-app', client_secret: 'g-secret' })
  await openTab('inbox_settings', 'inbox_settings', {})
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="inbox-connect-google"]\')', { timeout: 15000 })
  await page('document.querySelector(\'[data-testid="inbox-connect-google"]\').click()')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="byok-authorise"]\')', { timeout: 10000 })
  await page('document.querySelector(\'[data-testid="byok-authorise"]\').click()')

  await waitFor(() => browserLog().includes('provider allowed: 302'), 'the sign-in in the browser')
  const opened = new URL(browserLog().split('\n')[0])
  assert.equal(`${opened.origin}${opened.pathname}`, `https://${acme.domain}/__provider/mail/google`)
  assert.equal(opened.searchParams.get('desktop'), 'osx')
  await app.session.waitFor(
    'return [...document.querySelectorAll(\'[data-testid="inbox-settings-row"]\')].some((r) => r.textContent.includes("grace.google@acme.test"))',
    { timeout: 15000 },
  )
})

test('an attachment is saved into Downloads with its bytes', async () => {
  await openTab('email', 'msg/001+g=', { inboxId: 1, messageId: 'msg/001+g=' })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="email-attachment-download"]\')', { timeout: 15000 })
  await page('document.querySelector(\'[data-testid="email-attachment-download"]\').click()')
  const saved = path.join(home, 'Downloads', 'quote.pdf')
  await waitFor(() => existsSync(saved) && readFileSync(saved).length === 2048, 'quote.pdf in Downloads', 15000)
  assert.ok(readFileSync(saved).toString().startsWith('quote.pdf '))
})

test('a PDF dragged from another program onto the compose view is attached', async () => {
  await openTab('compose', 'new', { inboxId: 1 })
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="compose-view"]\')', { timeout: 15000 })
  const dir = path.join(home, 'to drop')
  mkdirSync(dir, { recursive: true })
  const pdf = path.join(dir, 'signed offer.pdf')
  writeFileSync(pdf, '%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n')
  const at = await dropFilesAt(app, [pdf], centre(windowGeometry(mainWindowId())))
  const zone = await page('const r = document.querySelector(\'[data-testid="compose-view"]\').getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }')
  assert.ok(at.x >= zone.left && at.x <= zone.right && at.y >= zone.top && at.y <= zone.bottom, `the drop ${JSON.stringify(at)} lies on ${JSON.stringify(zone)}`)
  await app.session.waitFor(
    'return [...document.querySelectorAll(\'[data-testid="compose-attachment"][data-state="stored"]\')].some((c) => c.textContent.includes("signed offer.pdf"))',
    { timeout: 15000 },
  )
  const { drafts } = await sim.control('GET', '/control/workspaces/acme/mail')
  const draft = drafts.find((d) => d.attachments.some((a) => a.name === 'signed offer.pdf'))
  assert.equal(draft.attachments[0].size, readFileSync(pdf).length)
})

test('a link in a message opens in the system browser and the page stays', async () => {
  await openTab('email', 'hostile-1', { inboxId: 'platform', messageId: 'hostile-1' })
  await app.session.waitFor(
    'const f = document.querySelector(\'[data-testid="mail-frame"]\'); return !!f?.contentDocument?.querySelector(\'a[href^="https://win.example"]\')',
    { timeout: 15000 },
  )
  const before = await page('return location.href')
  // a person's click, which WebKit lets open a window, unlike a script's
  const ref = (found) => ({ [ELEMENT]: found[ELEMENT] })
  const frame = await app.session.cmd('POST', '/element', { using: 'css selector', value: '[data-testid="mail-frame"]' })
  await app.session.cmd('POST', '/frame', { id: ref(frame) })
  const link = await app.session.cmd('POST', '/element', { using: 'css selector', value: 'a[href^="https://win.example"]' })
  await app.session.cmd('POST', `/element/${link[ELEMENT]}/click`, {})
  await app.session.cmd('POST', '/frame/parent', {})
  await waitFor(() => browserLog().split('\n').includes('https://win.example/claim'), 'the link in the browser')
  assert.equal(await page('return location.href'), before)
  assert.ok(await present('email-view'))
  assert.equal(await page('return window.__mailScriptRan === true'), false)
})
