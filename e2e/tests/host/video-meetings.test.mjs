// Video meetings in the real window: Connect to Zoom goes through the system
// browser and comes back by the oauth-complete link, which brings the window
// to the front, where the panel reads its status again; a join link opens in
// the system browser and the page stays where it is.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mainWindowId } from '../../lib/desktop.mjs'
import { browserWindow } from '../../lib/browser_window.mjs'
import { waitFor } from '../../lib/wait.mjs'

let app
let acme
let readLog
let close

const page = (script, args = []) => app.session.execute(script, args)
const tabsDo = (body, args = []) =>
  page(`const tabs = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs'); ${body}`, args)
const browserLog = () => readLog('browser.log')
const shown = (testId) => page(`const el = document.querySelector('[data-testid="${testId}"]'); return el ? el.textContent.trim() : null`)
// With every window minimised no window is active and xdotool says so by failing.
function activeWindow() {
  try {
    return execFileSync('xdotool', ['getactivewindow'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim()
  } catch {
    return null
  }
}

before(async () => {
  ;({ app, acme, readLog, close } = await browserWindow({ name: 'meetings', follow: true }))
})

after(() => close?.())

test('Connect to Zoom signs in through the system browser and the panel shows the connected account', async () => {
  await tabsDo(`tabs.openTab('native_zoom', 'zoom', { name: 'Zoom' })`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="video-meeting-connect"]\')', { timeout: 15000 })
  assert.equal(await shown('video-meeting-connect'), 'Connect to Zoom')
  const main = mainWindowId()
  // The system browser takes the screen while the person signs in.
  execFileSync('xdotool', ['windowminimize', '--sync', main])
  await page(`document.querySelector('[data-testid="video-meeting-connect"]').click()`)

  await waitFor(() => browserLog().includes('provider allowed: 302'), 'the sign-in in the browser')
  const opened = new URL(browserLog().split('\n')[0])
  assert.equal(`${opened.origin}${opened.pathname}`, `https://${acme.domain}/__provider/meetings/zoom`)
  assert.equal(opened.searchParams.get('desktop'), 'osx')

  await waitFor(() => activeWindow() === main, 'the window brought to the front')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="video-meeting-connected"]\')', { timeout: 15000 })
  assert.match(await shown('video-meeting-connected'), /Connected/)
  assert.equal(await shown('video-meeting-email'), 'grace@acme.test')
})

test('Join Zoom opens the meeting in the system browser and the page stays', async () => {
  await tabsDo(`tabs.openTab('calendar', 'all', { name: 'Calendar' })`)
  await app.session.waitFor('return !!document.querySelector(\'.fc-event[data-event-id="ev-6"]\')', { timeout: 15000 })
  const before = await page('return location.href')
  await page(`document.querySelector('.fc-event[data-event-id="ev-6"]').click()`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="event-join"]\')', { timeout: 10000 })
  assert.equal(await shown('event-join'), 'Join Zoom')
  await page(`document.querySelector('[data-testid="event-join"]').click()`)
  await waitFor(() => browserLog().split('\n').includes('https://zoom.us/j/5550100'), 'the meeting in the browser')
  assert.equal(await page('return location.href'), before)
  assert.ok(await page('return !!document.querySelector(\'[data-testid="calendar-view"]\') && !!document.querySelector(\'[data-testid="event-show"]\')'))
})
