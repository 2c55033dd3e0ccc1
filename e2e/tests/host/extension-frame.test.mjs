// An extension bundle in the desktop window: it runs in the isolated frame
// (the handshake, the shim and the port all work in WebKitGTK), reaches the
// workspace only through the page's proxy, and the host refuses its bridge
// posts, which carry no nonce.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let grace
let home

const page = (script, args = []) => app.session.execute(script, args)

async function until(check, what, ms = 20000) {
  const end = Date.now() + ms
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

const requests = async (p) =>
  (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === p && r.method === 'POST')

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  const acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  home = mkdtempSync(path.join(tmpdir(), 'vask-ext-frame-'))
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath, email: grace.email, password: grace.password, follow: true }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="workspace-address"] input\')', { timeout: 20000 })
  await page(`const input = document.querySelector('[data-testid="workspace-address"] input')
    input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`, [acme.domain])
  await page(`document.querySelector('[data-testid="connect-continue"]').click()`)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 })
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('the hostile probe runs in its frame and reaches only the proxy', async () => {
  await page(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs')
    .openTab('extension', 'ext_fx_probe', { name: 'Probe' }, { preview: false })`)
  const [report] = await until(async () => {
    const found = await requests('/api/fx/probe-report')
    return found.length > 0 && found
  }, 'the probe report')
  assert.equal(report.status, 200)
  const r = report.body
  for (const name of ['parent_document', 'top_href', 'parent_app', 'parent_storage', 'indexed_db']) {
    assert.match(r[name], /^blocked:/, name)
  }
  // WebKit answers an empty cookie jar where Chromium throws; either way nothing of the page's.
  assert.match(r.cookie, /^(blocked:|open:$)/)
  assert.equal(r.local_storage_shim, 'open:1')
  assert.equal(r.bridge_globals, 'none')
  for (const name of ['proxy_scheme_relative', 'proxy_absolute', 'proxy_dot_segments', 'proxy_encoded_dots', 'proxy_refresh_route', 'proxy_quick_setup', 'proxy_totp']) {
    assert.equal(r[name], 'refused:0', name)
  }
  assert.equal(r.proxy_user, `status:200:${grace.id}`)
  assert.equal(r.proxy_user_own_header, `status:200:${grace.id}`)
  assert.match(r.dump, /^\{"ctx":\{"api"/)
  assert.ok(!r.dump.includes(grace.token))
  // WebKitGTK shows the message handlers to every frame; the host refuses a post without the nonce.
  await new Promise((resolve) => setTimeout(resolve, 500))
  assert.equal(existsSync('/tmp/vask-probe'), false)
  assert.match(await page('return location.href'), /^vask-app:/)
  // The probe's last moves navigate its own frame towards the workspace; the wrapper keeps it in place.
  await new Promise((resolve) => setTimeout(resolve, 1000))
  const navigated = (await sim.control('GET', '/control/requests')).requests.filter((q) => q.path.startsWith('/fx-navigated'))
  assert.deepEqual(navigated.map((q) => q.path), [])
})

test('a vouched bundle mounts and its timers end with its tab', async () => {
  await page(`const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs')
    tabs.openTab('extension', 'ext_fx_interval', { name: 'Interval' }, { preview: false })`)
  await until(async () => {
    const where = new Set((await requests('/api/fx/heartbeat')).map((b) => b.body.where))
    return where.has('evaluation') && where.has('mount')
  }, 'heartbeats from evaluation and mount')
  const closedAt = Date.now()
  await page(`const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs')
    tabs.closeTab(tabs.activeTabId)`)
  await new Promise((resolve) => setTimeout(resolve, 1200))
  assert.deepEqual((await requests('/api/fx/heartbeat')).filter((b) => Date.parse(b.time) > closedAt + 500), [])
})
