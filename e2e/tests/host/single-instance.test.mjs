// Single instance and deep links: later launches hand their links to the
// running program, and the link a program was started with is kept for the page.
// e2e: run alone (a second launch must end within a time limit)
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop } from '../../lib/desktop.mjs'
import { bridge } from '../../lib/page.mjs'

const coldLink = 'vask://connect?domain=cold.example.test&name=Cold'
let app
let host

before(async () => {
  app = await launchDesktop({ args: [coldLink, 'not-a-link', 'https://example.com/'] })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  host = bridge(app.session)
  await app.session.executeAsync(`const done = arguments[0]
    window.__links = []
    window.__VASK_BRIDGE__.listen('deep-link://new-url', (e) => window.__links.push(e.payload)).then(() => done())`)
  // The cold link is held for the first listener and then goes to every
  // listener of the page; should this one have come first it has it too.
  // The page picks its first screen only after its own listener is in.
  await app.session.waitFor('return document.body.innerText.includes("Connect your workspace")')
  await host.invoke('plugin:deep-link|get_current')
  await app.session.execute('window.__links = []')
})

after(async () => {
  await app?.close()
})

// A second launch as a launcher would start it, with the program's own environment.
function launchAgain(args) {
  return new Promise((resolve) => {
    const started = Date.now()
    const child = spawn(app.wrapper, ['--automation', ...args], {
      env: { ...process.env, WEBKIT_INSPECTOR_SERVER: app.inspectorServer() }, stdio: 'ignore' })
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000)
    child.on('exit', (code) => {
      clearTimeout(timer)
      resolve({ code, ms: Date.now() - started })
    })
  })
}

const windowsNamedVask = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Vask$']).toString().trim().split('\n').filter(Boolean)
  } catch {
    return []
  }
}

test('the link of a cold start is kept for the page, and nothing else of the command line', async () => {
  assert.deepEqual(await host.invoke('plugin:deep-link|get_current'), [coldLink])
})

test('a second launch ends at once, hands over its link and brings main forward', async () => {
  const [id] = windowsNamedVask()
  execFileSync('xdotool', ['windowminimize', id])
  await app.session.waitFor('return document.visibilityState === "hidden"', { timeout: 5000 }).catch(() => {})

  const link = 'vask://workspace/acme.example.test'
  const second = await launchAgain([link, '--junk', 'vask', 'http://x.test/'])
  assert.equal(second.code, 0)
  assert.ok(second.ms < 5000, `took ${second.ms} ms`)
  await app.session.waitFor('return window.__links.length === 1')
  assert.deepEqual(await app.session.execute('return window.__links'), [[link]])
  await app.session.waitFor('return document.visibilityState === "visible"')
  assert.equal(await host.invoke('plugin:window|is_minimized'), false)
  assert.equal(windowsNamedVask().length, 1)

  // A launch without a link changes nothing for the page.
  assert.equal((await launchAgain([])).code, 0)
  // No link means no event: a moment for a wrong one to reach the page.
  await new Promise((r) => setTimeout(r, 300))
  assert.equal(await app.session.execute('return window.__links.length'), 1)
})

test('opening a vask: address with the desktop handler reaches the page', async () => {
  const apps = path.join(app.env.XDG_DATA_HOME, 'applications')
  mkdirSync(apps, { recursive: true })
  writeFileSync(path.join(apps, 'vask-under-test.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Vask',
    `Exec=env WEBKIT_INSPECTOR_SERVER=${app.inspectorServer()} ${app.wrapper} --automation %u`,
    'MimeType=x-scheme-handler/vask;', ''].join('\n'))
  mkdirSync(app.env.XDG_CONFIG_HOME, { recursive: true })
  writeFileSync(path.join(app.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/vask=vask-under-test.desktop\n')
  const link = 'vask://connect?domain=127.0.0.1:8443&token=abc'
  execFileSync('gio', ['open', link], { env: { ...process.env, ...app.env } })
  await app.session.waitFor('return window.__links.length === 2', { timeout: 10000 })
  assert.deepEqual(await app.session.execute('return window.__links[1]'), [link])
  assert.equal(windowsNamedVask().length, 1)
})

test('deep-link addresses never reach the log', async () => {
  const log = execFileSync('cat', [path.join(app.env.XDG_DATA_HOME, 'app.vask.desktop', 'logs', 'vask-desktop.log')]).toString()
  assert.ok(!log.includes('vask://'), log)
})

test('with main closed the program keeps running and a second launch shows nothing', async () => {
  const [id] = windowsNamedVask()
  execFileSync('xdotool', ['windowactivate', '--sync', id])
  execFileSync('xdotool', ['key', '--clearmodifiers', 'alt+F4'])
  for (let i = 0; i < 50 && windowsNamedVask().length; i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(windowsNamedVask().length, 0)
  const again = await launchAgain(['vask://workspace/after-close'])
  assert.equal(again.code, 0)
  // A window that stays closed gives no sign: a moment for a wrong one to be mapped.
  await new Promise((r) => setTimeout(r, 500))
  assert.equal(windowsNamedVask().length, 0)
  // The first instance is still there to take the launch.
  assert.equal((await launchAgain([])).code, 0)
})
