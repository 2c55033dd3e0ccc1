// Files dragged from another program onto the window reach the page as
// drag events with their paths, and nothing — a drop or a script — can take
// the window's page away from the program's own.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync, readFileSync, readdirSync } from 'node:fs'
import { createInterface } from 'node:readline'
import path from 'node:path'
import { pathToFileURL } from 'node:url'
import { launchDesktop, mainWindowId, repoRoot } from '../../lib/desktop.mjs'
import { bridge, listenAll, heard } from '../../lib/page.mjs'
import { waitFor } from '../../lib/wait.mjs'

const python = '/usr/bin/python3'
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const DRAG_EVENTS = ['window:drag-enter', 'window:drag-over', 'window:drag-drop', 'window:drag-leave']

let app
let host
let files

// Another program's window at the top left, offering `uris` to drag.
async function dragSource(uris) {
  const child = spawn(python, [path.join(repoRoot, 'e2e/lib/drag_source.py'), '20', '20', ...uris],
    { stdio: ['ignore', 'pipe', 'inherit'] })
  const lines = createInterface({ input: child.stdout })
  await new Promise((resolve, reject) => {
    lines.on('line', (l) => l === 'ready' && resolve())
    child.once('exit', (code) => reject(new Error(`drag source ended with ${code}`)))
  })
  const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^drag source$']).toString().trim().split('\n')[0]
  return { at: windowCentre(id), stop: () => child.kill() }
}

function windowCentre(id) {
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString()
  const v = Object.fromEntries(geometry.trim().split('\n').map((l) => l.split('=')))
  return { x: Number(v.X) + Math.floor(Number(v.WIDTH) / 2), y: Number(v.Y) + Math.floor(Number(v.HEIGHT) / 2) }
}

// Presses on the source, moves in small steps (as a hand does, so both sides
// see motion), and releases over `to`, or over `thenTo` after passing `to`.
async function drag(from, to, { thenTo } = {}) {
  execFileSync('xdotool', ['mousemove', String(from.x), String(from.y)])
  await sleep(200)
  execFileSync('xdotool', ['mousedown', '1'])
  const path = [to, ...(thenTo ? [thenTo] : [])]
  let at = from
  for (const target of path) {
    for (let i = 1; i <= 20; i++) {
      const x = Math.round(at.x + ((target.x - at.x) * i) / 20)
      const y = Math.round(at.y + ((target.y - at.y) * i) / 20)
      execFileSync('xdotool', ['mousemove', String(x), String(y)])
      await sleep(30)
    }
    at = target
    // Small moves at the end: each position waits for the target's answer.
    for (let i = 0; i < 6; i++) {
      execFileSync('xdotool', ['mousemove_relative', '--', '2', '1'])
      await sleep(150)
    }
  }
  execFileSync('xdotool', ['mouseup', '1'])
}

// The events heard once the last one is `last`: the drop or leave reaches the page a moment after the release.
const heardUntil = (last) => waitFor(async () => {
  const events = await heard(app.session)
  return events?.at(-1)?.[0] === last && events
}, `the page to hear ${last}`, 10000)

const names = (events) => events.map(([name]) => name)
const pageUrl = () => app.session.execute('return location.href')

before(async () => {
  app = await launchDesktop()
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  host = bridge(app.session)
  const dir = path.join(app.home, 'to drop')
  mkdirSync(dir)
  files = ['report one.txt', 'ünïcode.pdf'].map((name) => {
    const file = path.join(dir, name)
    writeFileSync(file, name)
    return file
  })
  await sleep(1000)
})

after(async () => {
  await app?.close()
})

test('files dropped on the window reach the page with their paths, and the page stays', async () => {
  const before = await pageUrl()
  await listenAll(app.session, DRAG_EVENTS)
  const source = await dragSource(files.map((f) => pathToFileURL(f).href))
  let events
  try {
    await drag(source.at, windowCentre(mainWindowId()))
    // The source hands its data over after the release: it has to live until then.
    events = await heardUntil('window:drag-drop')
  } finally {
    source.stop()
  }
  const order = names(events)
  assert.equal(order[0], 'window:drag-enter')
  assert.ok(order.includes('window:drag-over'), order.join(', '))
  assert.ok(!order.includes('window:drag-leave'), 'a drop is not a leave')
  const [, dropped] = events.at(-1)
  assert.deepEqual(dropped.paths, files)
  assert.ok(dropped.position.x > 0 && dropped.position.y > 0, JSON.stringify(dropped.position))
  assert.deepEqual(events[0][1].paths, files)
  assert.equal(await pageUrl(), before)
  assert.ok(await host.invoke('get_home_dir'))
})

test('a drag that passes over the window and goes away ends with a leave, no drop', async () => {
  await listenAll(app.session, DRAG_EVENTS)
  const source = await dragSource([pathToFileURL(files[0]).href])
  let order
  try {
    // Over the window, then back onto the source, which takes the drop itself.
    await drag(source.at, windowCentre(mainWindowId()), { thenTo: source.at })
    order = names(await heardUntil('window:drag-leave'))
  } finally {
    source.stop()
  }
  assert.equal(order[0], 'window:drag-enter')
  assert.ok(!order.includes('window:drag-drop'), order.join(', '))
})

test('a link dragged from a browser drops with no paths and does not navigate the page', async () => {
  const before = await pageUrl()
  await listenAll(app.session, DRAG_EVENTS)
  const source = await dragSource(['https://example.invalid/somewhere'])
  let events
  try {
    await drag(source.at, windowCentre(mainWindowId()))
    events = await heardUntil('window:drag-drop')
  } finally {
    source.stop()
  }
  assert.deepEqual(events.at(-1)[1].paths, [])
  assert.equal(await pageUrl(), before)
})

test('a script cannot take the window to another address; the page and its bridge stay', async () => {
  const before = await pageUrl()
  const logs = path.join(app.env.XDG_DATA_HOME, 'app.vask.desktop', 'logs')
  for (const target of [pathToFileURL(files[0]).href, 'https://example.invalid/', 'data:text/html,<p>x</p>']) {
    await app.session.execute('location.href = arguments[0]', [target])
    // Not every refused load is logged (the engine stops some itself), so nothing marks its end: it has a second to replace the page.
    await sleep(1000)
    assert.equal(await pageUrl(), before, target)
    assert.ok(await host.invoke('get_home_dir'), `bridge after ${target}`)
  }
  const log = readdirSync(logs).map((f) => readFileSync(path.join(logs, f), 'utf8')).join('')
  const kept = log.split('\n').filter((l) => /window main: (refused a load|a load) outside the program's own pages/.test(l))
  assert.ok(kept.length >= 2, kept.join('\n'))
  assert.ok(!log.includes('example.invalid'), 'addresses are not logged')
})

test('drags inside the page stay the page\'s own: its drop handler runs and no window event is raised', async () => {
  await listenAll(app.session, DRAG_EVENTS)
  const rects = await app.session.execute(`
    const box = (id, x, text) => {
      const el = document.createElement('div')
      el.id = id; el.textContent = text
      el.style.cssText = 'position:fixed;top:300px;left:' + x + 'px;width:120px;height:80px;background:#ccc;z-index:99999'
      document.body.appendChild(el)
      return el
    }
    const from = box('drag-from', 40, 'from'); from.draggable = true
    from.addEventListener('dragstart', (e) => e.dataTransfer.setData('text/plain', 'tab-3'))
    const to = box('drag-to', 360, 'to')
    to.addEventListener('dragover', (e) => e.preventDefault())
    to.addEventListener('drop', (e) => { e.preventDefault(); window.__dropped = e.dataTransfer.getData('text/plain') })
    const r = (el) => { const b = el.getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 } }
    return { from: r(from), to: r(to) }`)
  const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', mainWindowId()]).toString()
  const v = Object.fromEntries(geometry.trim().split('\n').map((l) => l.split('=')))
  const onScreen = (p) => ({ x: Number(v.X) + Math.round(p.x), y: Number(v.Y) + Math.round(p.y) })
  await drag(onScreen(rects.from), onScreen(rects.to))
  await waitFor(() => app.session.execute('return window.__dropped ?? null'), 'the page\'s own drop', 10000)
  assert.equal(await app.session.execute('return window.__dropped'), 'tab-3')
  assert.deepEqual(await heard(app.session), [])
  await app.session.execute('document.getElementById("drag-from").remove(); document.getElementById("drag-to").remove()')
})
