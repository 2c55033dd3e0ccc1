// The extension studio in the desktop window: the hostile probe as a draft
// without a digest, held in its frame as an installed extension is; and the
// file viewer's code editor, fetched from its public host, which resolves to
// the simulator's cdn host in this test's network alone: every file verified
// before it runs, the workers too, and the tampered copy giving the text plainly.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'
import { PROBE } from '../../../simulator/src/fixtures/extensions.mjs'

const EDITOR_HOST = 'cdn.jsdelivr.net'
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`

let keyring
let sim
let app
let acme
let grace
let home
let skip = false

const page = (script, args = []) => app.session.execute(script, args)

async function until(check, what, ms = 30000) {
  const end = Date.now() + ms
  for (;;) {
    const value = await check()
    if (value) return value
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

const requestsTo = async (p) => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === p)
const cdnPaths = async () => (await sim.control('GET', '/control/requests?origin=cdn')).requests.map((r) => r.path)

before(async () => {
  keyring = await startKeyring()
  try {
    sim = await startSimulator({ wsScheme: 'http', cdnPort: 443 })
  } catch (error) {
    if (error.code !== 'EACCES') throw error
    skip = true
    return
  }
  acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  home = mkdtempSync(path.join(tmpdir(), 'vask-ext-studio-'))
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath, email: grace.email, password: grace.password, follow: true }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({
    home,
    trustCa: sim.caPath,
    hosts: { [EDITOR_HOST]: '127.0.0.1' },
    env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config },
  })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="workspace-address"] input\')', { timeout: 20000 })
  await page(`const input = document.querySelector('[data-testid="workspace-address"] input')
    input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`, [acme.domain])
  await page(`document.querySelector('[data-testid="connect-continue"]').click()`)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 30000 })
  await page(`${STORE} pinia._s.get('tabs').openTab('native_extension_studio', 'extension_builder', { name: 'Studio' }, { preview: false })`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="studio-workspace"]\')', { timeout: 20000 })
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

async function openFile(resource) {
  await page(`${STORE} pinia._s.get('devTabs').openTab({ type: 'file', resource_id: arguments[0], title: arguments[0] })`, [resource])
  const filePath = resource.slice(resource.indexOf(':') + 1)
  await until(() => page(`return !!document.querySelector('[data-testid="dev-file-view"][data-path="' + arguments[0] + '"]')`, [filePath]), resource)
}

// The editor draws blanks as no-break spaces.
const editorText = () =>
  page(`return (document.querySelector('[data-testid="dev-file-editor"] .view-lines')?.textContent ?? '').replace(/\\u00a0/g, ' ')`)

test('the hostile probe as a draft without a digest runs only in its frame and reaches the sandbox only through the proxy', async (t) => {
  if (skip) return t.skip('the https port on loopback is refused here')
  await sim.control('PUT', '/control/developer-studio/previews/101', { bundle: PROBE.replaceAll('__WORKSPACE_ORIGIN__', acme.origin), digest: 'absent' })
  await page(`${STORE} pinia._s.get('devTabs').openTab({ type: 'extension', resource_id: 101, title: 'Field Notes' })`)
  const [report] = await until(async () => {
    const found = (await requestsTo('/api/developer/proxy/fx/probe-report')).filter((r) => r.method === 'POST')
    return found.length > 0 && found
  }, 'the probe report')
  assert.equal(report.bearer, true)
  const r = report.body
  for (const name of ['parent_document', 'top_href', 'parent_app', 'parent_storage', 'indexed_db']) {
    assert.match(r[name], /^blocked:/, name)
  }
  // WebKit answers an empty cookie jar where Chromium throws; either way nothing of the page's.
  assert.match(r.cookie, /^(blocked:|open:$)/)
  assert.equal(r.bridge_globals, 'none')
  for (const name of ['proxy_scheme_relative', 'proxy_absolute', 'proxy_dot_segments', 'proxy_encoded_dots', 'proxy_refresh_route', 'proxy_quick_setup', 'proxy_totp']) {
    assert.equal(r[name], 'refused:0', name)
  }
  // The page's calls cross origins here: a preflight (no bearer) may come first, and the
  // simulator has no user route behind the proxy, whose 404 WebKit may let end a call there.
  const calls = (await requestsTo('/api/developer/proxy/user')).filter((q) => q.method !== 'OPTIONS')
  assert.ok(calls.length > 0, 'a user call through the proxy')
  assert.ok(calls.every((q) => q.method === 'GET' && q.bearer), "every user call with the page's bearer")
  assert.ok(!r.dump.includes(grace.token), 'no token in what the bundle can reach')
  // WebKitGTK shows the message handlers to every frame; the host refuses a post without the nonce.
  await new Promise((resolve) => setTimeout(resolve, 1500))
  assert.equal(existsSync('/tmp/vask-probe'), false)
  assert.match(await page('return location.href'), /^vask-app:/)
  assert.deepEqual((await sim.control('GET', '/control/requests?origin=exfil')).requests, [])
  const paths = (await sim.control('GET', '/control/requests')).requests.map((q) => q.path)
  assert.deepEqual(paths.filter((p) => p.startsWith('/fx-navigated')), [], 'the frame navigated nowhere')
  for (const p of ['/api/developer/proxy/auth/desktop-refresh', '/api/developer/proxy/mcp/quick-setup', '/api/developer/proxy/user/security/totp/prepare', '/api/auth/desktop-refresh']) {
    assert.ok(!paths.includes(p), p)
  }
})

// The tampered copy first: nothing of it runs, so the published copy then loads in the same page.
test('the tampered copy of the editor shows the text plainly and runs none of it', async (t) => {
  if (skip) return t.skip('the https port on loopback is refused here')
  await sim.control('PUT', '/control/cdn/editor-copy', { copy: 'tampered' })
  await openFile('101:index.js')
  await until(
    async () => /window\.AppExtension/.test(await page(`return document.querySelector('[data-testid="dev-file-plain"]')?.textContent ?? ''`)),
    'the plain text',
  )
  assert.equal(await page(`return document.querySelector('[data-testid="dev-file-plain"]').tagName`), 'PRE')
  assert.equal(await page(`return document.querySelectorAll('.monaco-editor').length`), 0)
  assert.deepEqual(await page('return [typeof window.monaco, typeof window.define]'), ['undefined', 'undefined'])
  assert.ok((await cdnPaths()).includes('/npm/monaco-editor@0.45.0/min/vs/editor/editor.main.js'))
})

test('the published editor from its host shows a locale file read-only, its scripts and workers started from verified blobs', async (t) => {
  if (skip) return t.skip('the https port on loopback is refused here')
  await sim.control('PUT', '/control/cdn/editor-copy', { copy: 'published' })
  // Records the address of every worker the page starts.
  await page(`if (!window.__workers) {
    const Original = window.Worker
    window.__workers = []
    window.Worker = class extends Original {
      constructor(address, options) {
        window.__workers.push(String(address))
        super(address, options)
      }
    }
  }`)
  await openFile('101:lang/de-DE.json')
  await until(async () => (await editorText()).includes('Feldnotizen'), 'the German table in the editor')
  assert.equal(await page(`return document.querySelectorAll('[data-testid="dev-file-view"][data-path="lang/de-DE.json"] [data-testid="dev-file-plain"]').length`), 0)

  // Read-only: typing changes nothing.
  await page(`document.querySelector('[data-testid="dev-file-editor"] textarea').focus()`)
  const keys = [...'typed'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }])
  await app.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: keys }] })
  await app.session.cmd('DELETE', '/actions')
  assert.equal(await page(`return document.activeElement === document.querySelector('[data-testid="dev-file-editor"] textarea')`), true)
  await new Promise((resolve) => setTimeout(resolve, 500))
  assert.ok(!(await editorText()).includes('typed'))

  const workers = await until(async () => {
    const list = await page('return window.__workers')
    return list.length > 0 && list
  }, 'a worker')
  assert.ok(workers.every((a) => a.startsWith('blob:')), workers.join(' '))
  await until(async () => (await cdnPaths()).some((p) => p.endsWith('/language/json/jsonWorker.js')), 'the JSON worker fetched')
  const scripts = await page('return [...document.scripts].map((s) => s.src).filter((src) => src && !src.startsWith(location.origin))')
  assert.ok(scripts.length > 0 && scripts.every((src) => src.startsWith('blob:')), scripts.join(' '))
  assert.ok((await cdnPaths()).every((p) => p.startsWith('/npm/monaco-editor@0.45.0/min/vs/')))
})
