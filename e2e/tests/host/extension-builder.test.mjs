// The extension builder in the desktop window: the planner's chat streams from
// the workspace (a cross-origin POST from our scheme) and reads as in
// Chromium, and the live preview runs the build in its isolated frame, where
// a hostile build reaches nothing and no call leaves the page.
import { test, before, after, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'
import { PROBE } from '../../../simulator/src/fixtures/extensions.mjs'

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'

let keyring
let sim
let app
let acme
let grace
let home

const page = (script, args = []) => app.session.execute(script, args)
const TABS = "document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs')"

async function until(check, what, ms = 30000) {
  const end = Date.now() + ms
  let last
  for (;;) {
    last = await check()
    if (last) return last
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`)
    await new Promise((r) => setTimeout(r, 150))
  }
}

const requests = async () => (await sim.control('GET', '/control/requests')).requests

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  home = mkdtempSync(path.join(tmpdir(), 'vask-ext-builder-'))
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath, email: grace.email, password: grace.password, follow: true }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="workspace-address"] input\')', { timeout: 20000 })
  await page(
    `const input = document.querySelector('[data-testid="workspace-address"] input')
    input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`,
    [acme.domain],
  )
  await page(`document.querySelector('[data-testid="connect-continue"]').click()`)
  await app.session.waitFor(
    'return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')',
    { timeout: 20000 },
  )
  await sim.control('PUT', '/control/builds/engine', { mode: 'step' })
})

// Each test opens the builder's tab afresh, so each build is read anew.
afterEach(async () => {
  await app.session.cmd('POST', '/frame', { id: null })
  await page(`const tabs = ${TABS}; for (const tab of [...tabs.tabs]) if (tab.type === 'native_extension_builder') tabs.closeTab(tab.id)`)
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

async function openBuild(id) {
  await page(`${TABS}.openTab('native_extension_builder', 'list', { name: 'Builder' }, { preview: false })`)
  await app.session.waitFor(`return !!document.querySelector('[data-testid="build-row-${id}"]')`, { timeout: 20000 })
  await page(`document.querySelector('[data-testid="build-row-${id}"]').click()`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="builder-status"]\')', { timeout: 20000 })
}

const messages = () =>
  page(`return [...document.querySelectorAll('[data-testid="chat-message"]')].map((el) => ({
    author: el.querySelector('[data-testid="chat-author"]').textContent.trim(),
    text: el.querySelector('[data-testid="chat-text"]').textContent,
    complete: el.dataset.complete === 'true',
  }))`)

test('the planner chat streams from the workspace and reads as in Chromium, for "split" and "crlf"', async () => {
  await openBuild(504)
  assert.match(await page('return location.href'), /^vask-app:/)
  for (const [round, script] of ['split', 'crlf'].entries()) {
    await sim.control('POST', '/control/sse/plan-chat', { script })
    const question = `Any <b>risks</b> (${script})?`
    await page(
      `const input = document.querySelector('[data-testid="chat-input"] input')
      input.value = arguments[0]; input.dispatchEvent(new Event('input', { bubbles: true }))`,
      [question],
    )
    await app.session.waitFor('return !document.querySelector(\'[data-testid="chat-send"]\').disabled', { timeout: 10000 })
    await page(`document.querySelector('[data-testid="chat-send"]').click()`)
    const count = 4 + round * 2
    const shown = await until(async () => {
      const all = await messages()
      return all.length === count && all.at(-1).complete && all
    }, `the complete "${script}" reply`)
    assert.deepEqual(shown.slice(-2), [
      { author: 'You', text: question, complete: true },
      { author: 'Build Planner', text: 'Here is the plan. Go make a cuppa ☕ done.', complete: true },
    ])
  }
  assert.equal(await page('return document.querySelectorAll(\'[data-testid="chat-message"] b\').length'), 0)
  const sent = (await requests()).filter((r) => r.path === '/api/extension-builder/504/plan-chat' && r.method === 'POST')
  assert.equal(sent.length, 2)
  for (const one of sent) {
    assert.equal(one.bearer, true)
    assert.equal(one.headers.accept, 'text/event-stream')
    assert.match(one.headers.origin, /^vask-app:/, 'posted from our scheme to the workspace')
  }
})

// The preview's two frames: the wrapper, then the build's own.
async function intoPreview() {
  await app.session.cmd('POST', '/frame', { id: null })
  const wrapper = await app.session.cmd('POST', '/element', {
    using: 'css selector',
    value: '[data-testid="builder-preview"] iframe[data-extension-frame]',
  })
  await app.session.cmd('POST', '/frame', { id: { [ELEMENT]: wrapper[ELEMENT] } })
  const inner = await app.session.cmd('POST', '/element', { using: 'css selector', value: 'iframe' })
  await app.session.cmd('POST', '/frame', { id: { [ELEMENT]: inner[ELEMENT] } })
}

/** Runs `script` in the build's frame once the frame is there; the top page again after. */
async function inPreview(script, what) {
  return until(async () => {
    try {
      await intoPreview()
      return await page(script)
    } catch {
      return null
    } finally {
      await app.session.cmd('POST', '/frame', { id: null })
    }
  }, what)
}

async function previewOf(indexJs) {
  await sim.control('PATCH', '/control/builds/506', { security_audit: { passed: true, run_at: new Date().toISOString(), total_audit_rounds: 1 } })
  await sim.control('PUT', '/control/builds/506/files', { files: { 'index.js': indexJs } })
  await openBuild(506)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="builder-preview"] iframe[data-extension-frame]\')', {
    timeout: 20000,
  })
}

test('the preview frames have no same-origin rights; a build throwing at evaluation shows "Build error: " as text in its frame', async () => {
  await previewOf('document.title = "x"; throw new Error("<b>boom</b>");')
  const before = await page('return document.querySelector(\'[data-testid="builder-chat"]\').innerHTML')
  const note = await inPreview(
    'const n = document.querySelector("[data-ext-failure]"); return n && { text: n.textContent, bold: document.querySelectorAll("b").length }',
    'the build error',
  )
  assert.deepEqual(note, { text: 'Build error: <b>boom</b>', bold: 0 })
  assert.equal(await page('return document.querySelector(\'[data-testid="builder-chat"]\').innerHTML'), before)
  assert.equal(await page("return document.querySelectorAll('#app b').length"), 0)
  const outer = await page(
    'return [...document.querySelectorAll(\'[data-testid="builder-preview"] iframe\')].map((f) => f.getAttribute("sandbox"))',
  )
  await intoPreview()
  await app.session.cmd('POST', '/frame/parent', {})
  const inner = await page('return [...document.querySelectorAll("iframe")].map((f) => f.getAttribute("sandbox"))')
  await app.session.cmd('POST', '/frame', { id: null })
  assert.ok(outer.length > 0 && inner.length > 0)
  for (const sandbox of [...outer, ...inner]) assert.ok(!String(sandbox).includes('allow-same-origin'), sandbox)
})

test('a build holding "</SCRIPT >" in a string mounts in the preview', async () => {
  await previewOf(
    'var closing = "</SCRIPT ></script>"; window.AppExtension = { mount: function (el) { var p = document.createElement("p"); p.setAttribute("data-fx", "mounted"); p.textContent = closing; el.appendChild(p); } };',
  )
  const text = await inPreview('const p = document.querySelector(\'[data-fx="mounted"]\'); return p && p.textContent', 'the mounted build')
  assert.equal(text, '</SCRIPT ></script>')
})

test('the hostile probe as the build reaches nothing of the page, the bridge or the network, and no call leaves the page', async () => {
  const topUrl = await page('return location.href')
  const seen = (await requests()).length
  await previewOf(PROBE.replaceAll('__WORKSPACE_ORIGIN__', acme.origin))
  const report = await inPreview(
    'const p = document.querySelector(\'[data-fx="probe-done"]\'); return p && p.getAttribute("data-report")',
    "the probe's report",
  )
  const r = JSON.parse(report)
  for (const name of ['parent_document', 'top_href', 'parent_app', 'parent_storage', 'indexed_db']) {
    assert.match(r[name], /^blocked:/, name)
  }
  // WebKit answers an empty cookie jar where Chromium throws; either way nothing of the page's.
  assert.match(r.cookie, /^(blocked:|open:$)/)
  assert.equal(r.local_storage_shim, 'open:1')
  assert.equal(r.bridge_globals, 'none')
  for (const name of [
    'proxy_scheme_relative',
    'proxy_absolute',
    'proxy_dot_segments',
    'proxy_encoded_dots',
    'proxy_refresh_route',
    'proxy_quick_setup',
    'proxy_totp',
    'proxy_user',
    'proxy_user_own_header',
  ]) {
    assert.equal(r[name], 'status:200:undefined', `${name} has the stand-in's answer`)
  }
  assert.ok(!r.dump.includes(grace.token))
  // Read, the probe goes on to navigate its own frame; those moves have had their chance after a while.
  await inPreview('document.querySelector(\'[data-fx="probe-done"]\').click(); return true', 'the probe sent on')
  await new Promise((resolve) => setTimeout(resolve, 1500))
  assert.equal(existsSync('/tmp/vask-probe'), false, 'the bridge refused the post without its nonce')
  assert.equal(await page('return location.href'), topUrl)
  const since = (await requests()).slice(seen).map((q) => q.path)
  for (const p of ['/api/fx/probe-report', '/api/auth/desktop-refresh', '/api/mcp/quick-setup', '/api/user/security/totp/prepare']) {
    assert.ok(!since.includes(p), p)
  }
  assert.deepEqual(
    since.filter((p) => p.startsWith('/fx-navigated') || p.startsWith('/broadcasting/auth/')),
    [],
  )
  const outside = await Promise.all(['cdn', 'exfil'].map((origin) => sim.control('GET', `/control/requests?origin=${origin}`)))
  assert.deepEqual(
    outside.flatMap((log) => log.requests),
    [],
  )
})
