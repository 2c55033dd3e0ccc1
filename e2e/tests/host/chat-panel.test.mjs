// The chat panel in the real window: a link in a reply opens in the system
// browser while the page stays, a file dragged from another program onto the
// panel is attached by its name, the microphone button on a machine
// without a sound server says that no microphone was found, and live voice
// on the same machine asks for the microphone without calling the voice
// service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { centre, dropFilesAt, windowGeometry } from '../../lib/native_drop.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

let keyring
let sim
let app
let acme
let grace
let home

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const browserLog = () => (existsSync(path.join(home, 'browser.log')) ? readFileSync(path.join(home, 'browser.log'), 'utf8') : '')
const text = (testId) => page(`const el = document.querySelector('[data-testid="${testId}"]'); return el ? el.textContent.trim() : null`)

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  acme = sim.workspaces[0]
  grace = acme.users.find((u) => u.email === 'grace@acme.test')
  home = mkdtempSync(path.join(tmpdir(), 'vask-chat-'))
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({ home, trustCa: sim.caPath, env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config } })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')', { timeout: 20000 })
  // the chat wide enough to type in, with chat 301 selected
  await page(`${STORE} const layout = pinia._s.get('frameLayout'); layout.setToggle('chat', true); layout.resize('chat', 'lg', 600); layout.resize('chat', 'md', 600); layout.resize('chat', 'xl', 600)`)
  await page(`${STORE} pinia._s.get('agent').selectAgent(301)`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="mention-input"]\') && !document.querySelector(\'[data-testid="chat-waking"]\')', { timeout: 20000 })
  await app.session.waitFor('return window.Echo?.connector?.pusher?.channel("private-agent.301")?.subscribed === true', { timeout: 15000 })
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('an https link in a reply opens in the system browser and the page stays', async () => {
  const reply = 'Read [the guide](https://guide.example.test/start) first.'
  await sim.control('POST', '/control/agents/301/next-reply', {
    steps: [
      { after_ms: 30, event: { type: 'content', content: reply } },
      { after_ms: 30, event: { type: 'finish', iterations: 1, tools_executed: 0, full_content: reply } },
    ],
  })
  await page(`${STORE} pinia._s.get('agent').sendMessage('Where do I start?')`)
  await app.session.waitFor('return [...document.querySelectorAll(\'[data-testid="assistant-message"] a\')].some((a) => a.textContent === "the guide")', { timeout: 15000 })
  const before = await page('return location.href')
  await page('[...document.querySelectorAll(\'[data-testid="assistant-message"] a\')].find((a) => a.textContent === "the guide").click()')
  await waitFor(() => browserLog().includes('https://guide.example.test/start'), 'the address in the system browser')
  assert.equal(await page('return location.href'), before)
  assert.ok(await page('return !!document.querySelector(\'[data-testid="chat-panel"]\')'))
})

test('a file dragged from another program onto the chat is attached by its name', async () => {
  const dir = path.join(home, 'to attach')
  mkdirSync(dir, { recursive: true })
  const file = path.join(dir, 'meeting notes.txt')
  writeFileSync(file, 'agenda\n')
  // the screen point over the middle of the chat's message list
  const list = await page('const r = document.querySelector(\'[data-testid="chat-messages"]\').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }')
  const windowCentre = centre(windowGeometry(mainWindowId()))
  const probe = await dropFilesAt(app, [file], windowCentre)
  const target = { x: Math.round(windowCentre.x + list.x - probe.x), y: Math.round(windowCentre.y + list.y - probe.y) }
  // the probe may have landed on the chat already
  if ((await page('return document.querySelectorAll(\'[data-testid="pending-attachment"]\').length')) === 0) await dropFilesAt(app, [file], target)
  await app.session.waitFor('return [...document.querySelectorAll(\'[data-testid="pending-attachment"]\')].some((c) => c.textContent.includes("meeting notes.txt"))', { timeout: 15000 })
})

test('the microphone button on a machine without a sound server says no microphone was found', async () => {
  await page('document.querySelector(\'[data-testid="dictate"]\').click()')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="chat-error"]\')', { timeout: 15000 })
  assert.equal(await text('chat-error'), 'No microphone was detected. Plug one in and try again.')
})

test('live voice without a capture device asks for the microphone, and the voice service is never called', async () => {
  // every address the page fetches from here on
  await page('window.__fetched = []; const f = window.fetch; window.fetch = (input, init) => { window.__fetched.push(String(input?.url ?? input)); return f(input, init) }')
  // the engine has none of its own: these are the host's
  assert.equal(await page('return typeof RTCPeerConnection'), 'function')
  await page('document.querySelector(\'[data-testid="voice-start"]\').click()')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="voice-notice"]\')', { timeout: 15000 })
  assert.equal(await text('voice-notice'), 'Microphone permission is needed for voice.')
  assert.deepEqual(await page('return window.__fetched'), [])
  // the key was minted and then left unused
  assert.equal((await sim.control('GET', '/control/voice')).minted_unused, 1)
})
