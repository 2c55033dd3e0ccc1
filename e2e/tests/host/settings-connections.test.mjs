// The calendar and app download sections in the real window: "Connect Google"
// signs in through the system browser and its return link reloads the
// calendars with no user action; Download Apps reads the program's own
// version and shows no update banner on Linux, whatever version is offered.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { browserWindow } from '../../lib/browser_window.mjs'
import { waitFor } from '../../lib/wait.mjs'

let app
let sim
let readLog
let close

const page = (script, args = []) => app.session.execute(script, args)
const openSettings = (section) =>
  page(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tabs').openTab('settings', 'settings', { initialSection: arguments[0], initialSectionAt: Date.now() })`, [section])
const present = (id) => app.session.waitFor(`return !!document.querySelector('[data-testid="${id}"]')`, { timeout: 15000 })
const calendarReads = async () => (await sim.control('GET', '/control/requests')).requests.filter((r) => r.path === '/api/calendars' && r.method === 'GET').length

before(async () => {
  ;({ app, sim, readLog, close } = await browserWindow({ name: 'settings-connections', follow: true }))
})

after(() => close?.())

test('Connect Google opens the sign-in marked for the desktop and the return link reloads the calendars', async () => {
  await openSettings('calendars')
  await present('calendar-connect-google')
  const before = await calendarReads()
  await page(`document.querySelector('[data-testid="calendar-connect-google"]').click()`)
  await waitFor(() => readLog('browser.log').includes('provider allowed: 302'), 'the sign-in in the browser')
  const opened = new URL(readLog('browser.log').split('\n')[0])
  assert.equal(opened.pathname, '/__provider/mail/google')
  assert.equal(opened.searchParams.get('desktop'), 'osx')
  await waitFor(async () => (await calendarReads()) > before, 'the calendars read again')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="calendar-row"][data-calendar^="cal-google-"]\')', { timeout: 15000 })
})

test('Download Apps shows the program version and no update banner for an older or newer offer', async () => {
  for (const version of ['0.0.1', '999.0.0']) {
    await sim.control('PATCH', '/control/workspaces/acme/tenant', { portal_config: { app_downloads: { version } } })
    await page(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tenant').portalConfig = { app_downloads: { version: arguments[0] } }`, [version])
    await openSettings('general')
    await openSettings('downloadApps')
    await present('download-apps-settings')
    const installed = await waitFor(() => page(`return document.querySelector('[data-testid="download-apps-settings"]').dataset.installed`), 'the program version')
    assert.match(installed, /^\d+\.\d+\.\d+/)
    assert.equal(await page(`return !!document.querySelector('[data-testid="download-update-banner"]')`), false, version)
  }
})
