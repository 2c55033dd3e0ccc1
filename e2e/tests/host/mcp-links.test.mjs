// Links the MCP pieces hand to the system in the real window: the OAuth
// address of an MCP server goes to the system browser and the editor asks the
// server until it is connected; "Add to Cursor" reaches the desktop's cursor:
// handler, and the host refuses a look-alike of that link.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { appendFileSync, chmodSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { browserWindow } from '../../lib/browser_window.mjs'
import { waitFor } from '../../lib/wait.mjs'

let sim
let app
let acme
let readLog
let close

const page = (script, args = []) => app.session.execute(script, args)
const tabsDo = (body, args = []) =>
  page(`const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs'); ${body}`, args)
// The first view a window shows after its sign-in comes while the frame is still starting: with four
// windows on one core it took 14 s, against 1 s alone. The limit only says how long a failure takes to show.
const LIMIT = 60000
const present = (testId) =>
  app.session.waitFor(`return !!document.querySelector('[data-testid="${testId}"]')`, { timeout: LIMIT }).catch(async (error) => {
    const open = await tabsDo(`return JSON.stringify({ tabs: tabs.tabs.map((t) => [t.type, t.resource_id]), active: tabs.activeTab?.type })`)
    throw new Error(`${error.message}; tabs: ${open}`)
  })
const click = (testId) => page(`document.querySelector('[data-testid="${testId}"]').click()`)

// A stand-in Cursor: it notes the address the desktop hands it.
function cursorStandIn({ home, dirs }) {
  const cursor = path.join(home, 'cursor-stand-in.sh')
  writeFileSync(cursor, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${path.join(home, 'cursor.log')}"\n`)
  chmodSync(cursor, 0o755)
  writeFileSync(path.join(dirs.data, 'applications', 'cursor-stand-in.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Cursor', `Exec=${cursor} %u`, 'MimeType=x-scheme-handler/cursor;', ''].join('\n'))
  appendFileSync(path.join(dirs.config, 'mimeapps.list'), 'x-scheme-handler/cursor=cursor-stand-in.desktop\n')
}

before(async () => {
  ;({ sim, app, acme, readLog, close } = await browserWindow({ name: 'mcp-links', follow: false, prepare: cursorStandIn }))
})

after(() => close?.())

test('MCP OAuth opens exactly the https authorization address in the system browser and waits until connected', async () => {
  await tabsDo(`tabs.openTab('mcp_server_item', 'mcp-4', { name: 'CRM (OAuth)' })`)
  await present('mcp-oauth-connect')
  await click('mcp-oauth-connect')
  await waitFor(() => readLog('browser.log').includes('oauth finished: 200'), 'the sign-in in the browser', LIMIT)
  const opened = readLog('browser.log').split('\n')[0]
  const url = new URL(opened)
  assert.equal(`${url.origin}${url.pathname}`, `https://${acme.domain}/__fixture/oauth/authorize`)
  assert.equal(url.searchParams.get('client_id'), 'vask-crm-client')
  assert.equal(url.searchParams.get('redirect_uri'), `https://${acme.domain}/api/mcp-servers/oauth/callback`)
  assert.match(url.searchParams.get('state'), /^[0-9a-f]{32}$/)
  await present('mcp-oauth-connected')
  const { requests } = await sim.control('GET', '/control/requests')
  assert.ok(requests.filter((r) => r.method === 'GET' && r.path === '/api/mcp-servers/mcp-4').length >= 2, 'the editor asked the server again')
})

test('"Add to Cursor" reaches the cursor: handler without a secret; a look-alike is refused by the host', async () => {
  await tabsDo(`tabs.openTab('settings', 'settings', { initialSection: 'connectAgent' }, { preview: false })`)
  await present('connect-generate')
  await click('connect-generate')
  await present('client-tile-generic')
  await click('client-tile-generic')
  await present('settings-token')
  const token = await page(`return document.querySelector('[data-testid="settings-token"] [data-testid="copy-text"]').textContent`)
  await click('client-back')
  await present('client-tile-cursor')
  await click('client-tile-cursor')
  await present('install-cursor')
  await click('install-cursor')
  await waitFor(() => readLog('cursor.log').trim() !== '', 'the cursor handler', LIMIT)
  const link = readLog('cursor.log').trim()
  assert.ok(link.startsWith('cursor://anysphere.cursor-deeplink/mcp/install?name=vask-workspace&config='), link)
  assert.equal(link.includes(token), false)
  assert.equal(Buffer.from(new URL(link).searchParams.get('config'), 'base64').toString().includes(token), false)

  for (const lookAlike of [
    'cursor://anysphere.cursor-deeplink.evil.test/mcp/install?name=x',
    'cursor://anysphere.cursor-deeplink/mcp/installer?name=x',
    'cursor://anysphere.cursor-deeplink/mcp/install?name=x y',
  ]) {
    const answer = await app.session.executeAsync(
      `const done = arguments[arguments.length - 1]; window.__VASK_BRIDGE__.invoke('plugin:shell|open', { path: arguments[0] }).then(() => done('opened'), (e) => done(String(e)))`,
      [lookAlike],
    )
    assert.match(answer, /Not allowed to open path/, lookAlike)
  }
  await new Promise((r) => setTimeout(r, 1000))
  assert.equal(readLog('cursor.log').trim().split('\n').length, 1, 'nothing else reached the handler')
})
