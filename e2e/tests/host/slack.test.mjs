// Slack in the real window: connecting goes through the system browser, which
// comes back by vask://oauth-complete?context=slack and brings the window to
// the front; the overview then shows the new workspace, and the page's
// address is left as it was. A file dragged from another program onto a
// channel is uploaded to it.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { mainWindowId } from '../../lib/desktop.mjs'
import { centre, dropFilesAt, windowGeometry } from '../../lib/native_drop.mjs'
import { browserWindow } from '../../lib/browser_window.mjs'
import { waitFor } from '../../lib/wait.mjs'

let sim
let app
let acme
let home
let readLog
let close

const page = (script, args = []) => app.session.execute(script, args)
const tabsDo = (body, args = []) =>
  page(`const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs'); ${body}`, args)
// With every window minimised no window is active and xdotool says so by failing.
function activeWindow() {
  try {
    return execFileSync('xdotool', ['getactivewindow'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim()
  } catch {
    return null
  }
}
const teams = () => page(`return Array.from(document.querySelectorAll('[data-testid="slack-team-name"]'), (el) => el.textContent.trim())`)

before(async () => {
  ;({ sim, app, acme, home, readLog, close } = await browserWindow({ name: 'slack', follow: true }))
})

after(() => close?.())

test('Slack connects through the system browser and the oauth-complete link', async () => {
  await tabsDo(`tabs.openTab('native_slack', 'slack', { name: 'Slack' })`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="slack-connect"]\')', { timeout: 15000 })
  await waitFor(async () => (await teams()).includes('Acme HQ'), 'the connected workspace')
  const before = await page('return location.href')
  const main = mainWindowId()
  // The system browser takes the screen while the person signs in.
  execFileSync('xdotool', ['windowminimize', '--sync', main])
  await page(`document.querySelector('[data-testid="slack-connect"]').click()`)

  await waitFor(() => readLog('browser.log').includes('provider allowed: 302'), 'the sign-in in the browser')
  const opened = new URL(readLog('browser.log').split('\n')[0])
  assert.equal(`${opened.origin}${opened.pathname}`, `https://${acme.domain}/__provider/slack`)
  assert.equal(opened.searchParams.get('desktop'), 'osx')

  // the return link brings the window back, where the overview shows the new workspace
  await waitFor(() => activeWindow() === main, 'the window brought to the front')
  await waitFor(async () => (await teams()).includes('Acme Design'), 'the new workspace in the overview', 20000)
  assert.deepEqual(await teams(), ['Acme HQ', 'Acme Design'])
  assert.equal(await page('return location.href'), before)
})

test('a file dragged from another program onto a channel is uploaded to it', async () => {
  await tabsDo(`tabs.openTab('slack_channel', 'C0DESIGN', arguments[0])`, [
    { name: '#design', channel_id: 'C0DESIGN', connection_id: 'sc-1', workspace_id: 'T0ACME', workspace_name: 'Acme HQ', is_private: true, topic: '' },
  ])
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="slack-channel"][data-channel="C0DESIGN"] [data-testid="slack-message"]\')', {
    timeout: 15000,
  })
  const dir = path.join(home, 'to drop')
  mkdirSync(dir, { recursive: true })
  const notes = path.join(dir, 'launch notes.txt')
  writeFileSync(notes, 'Launch on Monday\n')
  const at = await dropFilesAt(app, [notes], centre(windowGeometry(mainWindowId())))
  const zone = await page(
    'const r = document.querySelector(\'[data-testid="slack-messages"]\').getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }',
  )
  assert.ok(at.x >= zone.left && at.x <= zone.right && at.y >= zone.top && at.y <= zone.bottom, `the drop ${JSON.stringify(at)} lies on ${JSON.stringify(zone)}`)
  await app.session.waitFor(
    'return [...document.querySelectorAll(\'[data-testid="slack-file"]\')].some((f) => f.textContent.includes("launch notes.txt"))',
    { timeout: 15000 },
  )
  const { requests } = await sim.control('GET', '/control/requests')
  const uploads = requests.filter((r) => r.method === 'POST' && r.path === '/api/slack/sc-1/channels/C0DESIGN/upload')
  assert.deepEqual(
    uploads.map((r) => [r.body.files?.[0]?.filename, r.body.files?.[0]?.size, r.body.fields?.initial_comment]),
    [['launch notes.txt', 'Launch on Monday\n'.length, '']],
  )
})
