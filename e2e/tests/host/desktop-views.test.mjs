// The desktop's own views in the real window of a signed-in program: the
// terminal over the host's shell, the command palette and the shortcuts.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop, mainWindowId } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

// A folder name that breaks naive quoting and would run a command if spliced into one.
const TRICKY = 'a"b$(touch pwned)'

let keyring
let sim
let app

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const routeName = () => app.session.execute('return location.pathname')
const shown = (testId) => app.session.execute(`return !!document.querySelector('[data-testid="${testId}"]')`)

function keys(...combos) {
  execFileSync('xdotool', ['windowactivate', '--sync', mainWindowId()])
  for (const combo of combos) execFileSync('xdotool', ['key', '--clearmodifiers', combo])
}

function type(text) {
  execFileSync('xdotool', ['windowactivate', '--sync', mainWindowId()])
  execFileSync('xdotool', ['type', '--delay', '20', text])
}

// Opens the palette, types the query and runs the item it selects first.
async function runFromPalette(query, itemTestId) {
  keys('ctrl+k')
  // Keys typed before the field has focus are lost.
  await waitFor(() => app.session.execute(`return !!document.activeElement?.closest('[data-testid="palette-query"]')`), 'the palette field focused')
  type(query)
  // Enter runs the first item of the list as it is once every key has arrived.
  await waitFor(() => app.session.execute(`return document.querySelector('[data-testid="palette-query"] input')?.value === arguments[0] &&
    document.querySelector('[data-testid="palette-items"] [data-testid^="palette-item-"]')?.dataset.testid === arguments[1]`, [query, itemTestId]),
  `the item for ${query} first`)
  keys('Return')
}

// A line typed at the terminal and Enter pressed.
function enter(line) {
  type(line)
  keys('Return')
}

// The terminal's screen, one line per row, as xterm.js draws it.
const screen = () =>
  app.session.execute(`return [...document.querySelectorAll('.xterm-rows > div')].map((r) => r.textContent.replace(/\\s+$/, '')).join('\\n')`)

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  app = await launchDesktop({ trustCa: sim.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  const acme = sim.workspaces[0]
  await signInSaved(app, acme, acme.users[0])
  mkdirSync(path.join(app.home, TRICKY))
})

after(async () => {
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
})

test('Ctrl+T opens the terminal, which runs a typed line through the shell', async () => {
  keys('ctrl+t')
  await waitFor(() => shown('desktop-terminal'), 'the terminal')
  assert.equal(await routeName(), '/terminal')
  // xterm.js draws what it is given a frame at a time: wait for the lines, not just the first.
  const homeLine = new RegExp(` ${app.home.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\n`)
  await waitFor(async () => (await screen()).includes('VASK Desktop Terminal') && homeLine.test(await screen()), 'the banner and the home folder')
  await app.session.execute('document.querySelector(".xterm-helper-textarea").focus()')
  enter('echo hello')
  await waitFor(async () => /~ \$ echo hello\nhello\n ~ \$/.test(await screen()), 'the output of echo and the next prompt')
})

test('cd into a folder whose name holds a quote and $(...) goes there without running it', async () => {
  enter(`cd ${TRICKY}`)
  await waitFor(async () => (await screen()).includes(` ~/${TRICKY} $`), 'the prompt in the new folder')
  enter('pwd')
  await waitFor(async () => (await screen()).split('\n').includes(path.join(app.home, TRICKY)), 'pwd')
  assert.equal(existsSync(path.join(app.home, 'pwned')), false)
  assert.deepEqual(readdirSync(path.join(app.home, TRICKY)), [])
  enter('cd ~/no-such-folder')
  await waitFor(async () => (await screen()).includes('cd: no such directory: ~/no-such-folder'), 'the refusal')
  enter('cd')
  await waitFor(async () => (await screen()).trimEnd().endsWith('~ $'), 'home again')
})

test('a command that fails shows its error output and exit code', async () => {
  enter('ls /no/such/place')
  await waitFor(async () => /exit [12]/.test(await screen()), 'the exit line')
  assert.match(await screen(), /no such file or directory/i)
})

test('the palette’s actions and the shortcuts reach their views', async () => {
  await runFromPalette('local files', 'palette-item-files')
  await waitFor(() => shown('local-file-browser'), 'the file browser')
  assert.equal(await routeName(), '/files')
  await waitFor(() => app.session.execute('return !!document.querySelector(`[data-testid="${CSS.escape(arguments[0])}"]`)', [`file-${TRICKY}`]), 'the home listing')

  await runFromPalette('desktop preferences', 'palette-item-settings')
  await waitFor(() => shown('desktop-settings'), 'the desktop settings view')
  assert.equal(await app.session.execute('return document.querySelector("[data-testid=settings-os]").textContent.trim()'), 'OSlinux x86_64')

  keys('ctrl+shift+f')
  await waitFor(() => shown('local-file-browser'), 'the file browser by its shortcut')
  keys('ctrl+t')
  await waitFor(() => shown('desktop-terminal'), 'the terminal by its shortcut')

  await runFromPalette('go to home', 'palette-item-home')
  await waitFor(() => shown('signed-in-frame'), 'the signed-in frame')
  assert.equal(await routeName(), '/')
})

test('while the screen is locked the shortcuts and the local views do nothing', async () => {
  // A palette the last test ran an item from may still be on its way out.
  await waitFor(async () => !(await shown('palette-query')), 'no palette')
  // The lock's own screen belongs to the frame; its flag is what these honour.
  await app.session.execute(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tenant').$patch({ screenLocked: true })`)
  // A shortcut that does nothing gives no sign: each has the time it takes unlocked, and more, to show.
  keys('ctrl+t')
  await sleep(800)
  assert.equal(await routeName(), '/')
  keys('ctrl+k')
  await sleep(800)
  assert.equal(await shown('palette-query'), false)
  await app.session.execute(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('tenant').$patch({ screenLocked: false })`)
  keys('ctrl+t')
  await waitFor(() => shown('desktop-terminal'), 'the terminal once unlocked')
})
