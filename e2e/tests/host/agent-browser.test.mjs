// The agent browser in the real window: child views placed over window main's
// page, the input shield, reads answered by events, and the log lines.
import { test, before, after, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { existsSync, readdirSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import path from 'node:path'
import { launchDesktop, mainWindowId, repoRoot } from '../../lib/desktop.mjs'
import { bridge } from '../../lib/page.mjs'
import { agentBrowser, logLines } from '../../lib/agent_browser.mjs'

const FIXTURES = path.join(repoRoot, 'e2e', 'tests', 'driver', 'fixtures')

// Records what input reaches it, and where.
const PROBE = `<!doctype html><html><head><title>probe</title></head>
<body style="margin:0;height:3000px"><script>
window.__got = { mousedown: 0, click: 0, wheel: 0, keydown: 0, at: null }
for (const t of ['mousedown', 'click', 'wheel', 'keydown']) {
  addEventListener(t, (e) => { __got[t]++; if (t === 'mousedown') __got.at = [e.clientX, e.clientY] }, true)
}
</script></body></html>`

let app
let host
let ab
let server
let origin
let windowId
let redirectsToFile = 0

before(async () => {
  server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x')
    if (url.pathname.startsWith('/fixtures/')) {
      const name = path.basename(url.pathname)
      try {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' })
        res.end(await readFile(path.join(FIXTURES, name), 'utf8'))
      } catch {
        res.writeHead(404).end()
      }
      return
    }
    if (url.pathname === '/dialogs') {
      // Dialogs while the page loads; the page must go on past them.
      return res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(`<title>dialogs</title><script>
        alert('hello'); window.__answers = [confirm('sure?'), prompt('name?', 'x')]; window.__after = 'went on'</script>`)
    }
    if (url.pathname === '/to-file') {
      redirectsToFile++
      return res.writeHead(302, { location: 'file:///etc/hostname' }).end()
    }
    if (url.pathname === '/attachment') {
      return res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': 'attachment; filename="statement.txt"' }).end('statement')
    }
    if (url.pathname === '/binary') {
      return res.writeHead(200, { 'content-type': 'application/x-vask-unknown' }).end(Buffer.alloc(64, 7))
    }
    if (url.pathname === '/set-cookie') {
      return res.writeHead(200, { 'content-type': 'text/html', 'set-cookie': `agent=${url.searchParams.get('v')}; Path=/; Max-Age=3600` })
        .end('<title>cookie set</title>')
    }
    if (url.pathname === '/echo-cookie') {
      // What a credentialed request from window main carries.
      return res.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': req.headers.origin ?? '*',
        'access-control-allow-credentials': 'true' }).end(req.headers.cookie ?? '')
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PROBE)
  })
  await new Promise((r) => server.listen(0, '127.0.0.1', r))
  origin = `http://127.0.0.1:${server.address().port}`

  app = await launchDesktop()
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  host = bridge(app.session)
  await host.invoke('plugin:window|set_size', { width: 1000, height: 800 })
  await app.session.waitFor('return window.innerWidth === 1000')
  windowId = mainWindowId()
  ab = await agentBrowser(app)
})

after(async () => {
  await app?.close()
  server?.closeAllConnections()
  server?.close()
})

afterEach(async () => {
  await host.invoke('close_all_agent_browser')
})

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const embed = (tab, x, y, width, height, url = `${origin}/probe`) =>
  host.invoke('agent_browser_embed', { url, x, y, width, height, ...(tab === undefined ? {} : { tab }) })
// Waits until the tab's view has loaded a document that answers reads. A new
// view shows about:blank, complete at once, until its first load commits.
const ready = (tab, check = 'document.readyState === "complete" && location.href !== "about:blank"') =>
  waitUntil(async () => (await ab.read(`String(${check})`, tab)) === 'true')
async function waitUntil(fn, timeout = 10000) {
  const end = Date.now() + timeout
  let last
  while (Date.now() < end) {
    try {
      if ((last = await fn())) return last
    } catch (e) {
      last = e
    }
    await sleep(50)
  }
  throw new Error(`timed out (last: ${last})`)
}
const viewport = (tab) => ab.read('innerWidth + "x" + innerHeight', tab)
const visibility = (tab) => ab.read('document.visibilityState', tab)
const got = async (tab) => JSON.parse(await ab.read('JSON.stringify(window.__got)', tab))
// Real input from the X server, at a point of window main's page.
const xdo = (...args) => execFileSync('xdotool', args.map(String))
const clickAt = (x, y, button = 1) => {
  xdo('windowactivate', '--sync', windowId)
  xdo('mousemove', '--window', windowId, x, y)
  xdo('click', button)
}
const linesWith = (text) => logLines(app).filter((l) => l.includes('app_lib::commands::agent_browser') && l.includes(text))

test('embed: size floor, exact log lines, redacted address, tab 0 for absent, null and empty ids', async () => {
  const url = `${origin}/probe?token=s3cret#frag`
  assert.equal(await host.invoke('agent_browser_embed', { url, x: 5, y: 6, width: 0, height: -5 }), null)
  await ready(undefined)
  assert.equal(await viewport(undefined), '1x1')
  const added = linesWith('[agent-browser] embed[agent-browser-0]: add_child at (5,6) 0x-5 url=')
  assert.equal(added.length, 1)
  assert.ok(added[0].endsWith(`url=${origin}/probe?…#…`), added[0])
  assert.ok(!logLines(app).some((l) => l.includes('s3cret')))
  assert.equal(linesWith('[agent-browser] embed: add_child OK').length, 1)

  // Null and empty ids re-use the same view: no second view, no new log line.
  for (const tab of [null, '']) {
    assert.equal(await embed(tab, 10.5, 20, 200, 100), null)
    await waitUntil(async () => (await viewport(tab)) === '200x100')
    assert.equal(await viewport(''), '200x100')
  }
  assert.equal(linesWith('add_child at').length, 1)
})

test('seven views: the seventh refused, the six still navigable; the shield does not count', async () => {
  for (let i = 0; i < 6; i++) assert.equal(await embed(String(i), i * 10, 0, 50, 50), null)
  // Re-use navigates the document a view shows; one still on its first load
  // would keep that load.
  await ready('2')
  await host.invoke('agent_browser_set_visible', { visible: false, tab: '2' })
  assert.equal(await host.refusal('agent_browser_embed', { url: `${origin}/probe`, x: 0, y: 0, width: 5, height: 5,
    tab: '6' }), 'tab limit reached (6)')
  assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1', tab: '6' }),
    'agent-browser webview not open')
  assert.equal(await host.invoke('agent_browser_shield', { show: true, x: 0, y: 0, width: 10, height: 10 }), null)

  // Re-use of a hidden one moves, resizes, shows and navigates it.
  assert.equal(await embed('2', 0, 0, 120, 80, `${origin}/fixtures/empty.html`), null)
  await ready('2', 'document.title === "Nothing to press"')
  assert.equal(await viewport('2'), '120x80')
  assert.equal(await visibility('2'), 'visible')
})

test('invalid addresses fail before anything changes, also for an existing view', async () => {
  await embed('a', 0, 0, 100, 100)
  await ready('a')
  const cases = [
    ['example.com', 'invalid url: relative URL without a base'],
    ['file:///etc/hostname', 'invalid url: scheme not allowed'],
    ['javascript:alert(1)', 'invalid url: scheme not allowed'],
  ]
  for (const [url, message] of cases) {
    assert.equal(await host.refusal('agent_browser_embed', { url, x: 0, y: 0, width: 300, height: 300, tab: 'a' }),
      message)
    assert.equal(await host.refusal('open_agent_browser', { url, tab: 'a' }), message)
  }
  assert.equal(await viewport('a'), '100x100')
  assert.equal(await ab.read('location.href', 'a'), `${origin}/probe`)
  assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1', tab: 'b' }),
    'agent-browser webview not open')
})

test('a re-used view navigates to an address with quotes in it as text, not as script', async () => {
  await embed('q', 0, 0, 100, 100)
  await ready('q')
  const url = `${origin}/probe?x=";window.__pwned=1;"`
  assert.equal(await embed('q', 0, 0, 100, 100, url), null)
  await ready('q', 'location.search !== ""')
  assert.equal(decodeURIComponent(await ab.read('location.search', 'q')), '?x=";window.__pwned=1;"')
  assert.equal(await ab.read('String(window.__pwned)', 'q'), 'undefined')
})

test('open_agent_browser: warning without a view; a hidden view stays hidden and in place', async () => {
  assert.equal(await host.invoke('open_agent_browser', { url: 'about:blank', tab: 'none' }), null)
  assert.equal(linesWith('[agent-browser] navigate: no embedded webview (url=about:blank)').length, 1)
  assert.ok(linesWith('[agent-browser] navigate: no embedded webview').every((l) => l.includes('[warning]')))
  assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1', tab: 'none' }),
    'agent-browser webview not open')

  await embed('h', 0, 0, 150, 90)
  await ready('h')
  await host.invoke('agent_browser_set_visible', { visible: false, tab: 'h' })
  assert.equal(await host.invoke('open_agent_browser', { url: `${origin}/fixtures/empty.html?k=v`, tab: 'h' }), null)
  await ready('h', 'document.title === "Nothing to press"')
  assert.equal(linesWith(`[agent-browser] navigate -> ${origin}/fixtures/empty.html?…`).length, 1)
  assert.equal(await visibility('h'), 'hidden')
  assert.equal(await viewport('h'), '150x90')
})

test('placement: bounds, visibility with and without a tab, activation, close', async () => {
  for (const tab of ['0', '1', '2']) await embed(tab, 0, 0, 100, 100)
  for (const tab of ['0', '1', '2']) await ready(tab)

  assert.equal(await host.invoke('agent_browser_set_bounds', { x: 10, y: 10, width: -1, height: 60, tab: '1' }), null)
  await waitUntil(async () => (await viewport('1')) === '1x60')
  assert.equal(await host.invoke('agent_browser_set_bounds', { x: 0, y: 0, width: 5, height: 5, tab: 'zz' }), null)
  assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1', tab: 'zz' }),
    'agent-browser webview not open')

  await host.invoke('agent_browser_shield', { show: true, x: 0, y: 0, width: 10, height: 10 })
  await host.invoke('agent_browser_set_visible', { visible: false })
  for (const tab of ['0', '1', '2']) await waitUntil(async () => (await visibility(tab)) === 'hidden')
  await host.invoke('agent_browser_set_visible', { visible: true, tab: '' })
  await waitUntil(async () => (await visibility('0')) === 'visible')
  assert.equal(await visibility('1'), 'hidden')

  assert.equal(await host.invoke('agent_browser_set_active', { tab: '2', x: 20, y: 30, width: 140, height: 70 }), null)
  await waitUntil(async () => (await viewport('2')) === '140x70')
  assert.deepEqual([await visibility('0'), await visibility('1'), await visibility('2')],
    ['hidden', 'hidden', 'visible'])
  await host.invoke('agent_browser_set_active', { tab: 'missing', x: 0, y: 0, width: 1, height: 1 })
  await waitUntil(async () => (await visibility('2')) === 'hidden')

  await host.invoke('agent_browser_set_active', { tab: '1', x: 0, y: 0, width: 50, height: 50 })
  assert.equal(await host.invoke('close_agent_browser', { tab: '1' }), null)
  assert.equal(await host.invoke('close_agent_browser', { tab: '1' }), null)
  assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1', tab: '1' }),
    'agent-browser webview not open')
  assert.deepEqual([await visibility('0'), await visibility('2')], ['hidden', 'hidden'])

  // A closed label is free again: a fresh view with a fresh document.
  await host.invoke('agent_browser_eval', { js: 'window.__mark = 1', tab: '0' })
  await host.invoke('close_agent_browser', { tab: '0' })
  await embed('0', 0, 0, 30, 30)
  await ready('0')
  assert.equal(await ab.read('String(window.__mark)', '0'), 'undefined')

  assert.equal(await host.invoke('close_all_agent_browser'), null)
  for (const tab of ['0', '2']) {
    assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1', tab }), 'agent-browser webview not open')
  }
  assert.equal(await host.invoke('close_all_agent_browser'), null)
})

test('the shield: one shield for two shows, and click, wheel and keys over it reach no view', async () => {
  await embed('s', 100, 50, 300, 200)
  await ready('s')
  // Without the shield the view gets real input at the place it was put.
  clickAt(150, 80)
  // The view takes the focus a moment after the click; press again until a key lands.
  await waitUntil(async () => {
    xdo('key', 'a')
    await sleep(150)
    return (await got('s')).keydown >= 1
  })
  const before = await got('s')
  assert.deepEqual(before.at, [50, 30])
  assert.equal(before.mousedown, 1)

  const shown = linesWith('[agent-browser] shield shown at').length
  assert.equal(await host.invoke('agent_browser_shield', { show: true, x: 600, y: 600, width: 10, height: 10 }), null)
  assert.equal(await host.invoke('agent_browser_shield', { show: true, x: 100, y: 50, width: 300, height: 200 }), null)
  const lines = linesWith('[agent-browser] shield shown at')
  assert.equal(lines.length, shown + 1)
  assert.ok(lines.at(-1).endsWith('[agent-browser] shield shown at (600,600) 10x10'), lines.at(-1))
  await sleep(300)

  // Keys first: the view below had the focus, and showing the shield took it away.
  xdo('key', 'b')
  clickAt(150, 80)
  clickAt(200, 100, 5)
  xdo('key', 'c')
  clickAt(390, 240)
  await sleep(400)
  const after = await got('s')
  assert.deepEqual({ ...after, at: null }, { ...before, at: null })
  assert.equal(await visibility('s'), 'visible')

  assert.equal(await host.invoke('agent_browser_shield', { show: false, x: 0, y: 0, width: 0, height: 0 }), null)
  assert.equal(await host.invoke('agent_browser_shield', { show: false, x: 0, y: 0, width: 0, height: 0 }), null)
  assert.match(await host.refusal('agent_browser_shield', { show: false, y: 0, width: 0, height: 0 }),
    /^invalid args `x` for command `agent_browser_shield`: /)
  // With the shield gone the same click lands again.
  clickAt(150, 80)
  await waitUntil(async () => (await got('s')).mousedown === before.mousedown + 1)

  // The driver defines no click-block hook: the command changes nothing.
  assert.equal(await host.invoke('agent_browser_set_input_blocked', { blocked: true, tab: 's' }), null)
  assert.equal(await host.invoke('agent_browser_set_input_blocked', { blocked: true, tab: 'nothing' }), null)
  clickAt(150, 80)
  await waitUntil(async () => (await got('s')).mousedown === before.mousedown + 2)
})

test('reads: typed results, overlapping reads each with its own id, eval and report', async () => {
  await embed('r', 0, 0, 100, 100)
  await embed('r2', 0, 0, 100, 100)
  await ready('r')
  await ready('r2')
  const cases = [
    ['"abc"', 'abc'],
    ['(() => { throw new Error("no") })()', ''],
    ['undefined', ''],
    ['null', ''],
    ['({ a: [1, "x"] })', '{"a":[1,"x"]}'],
    ['42', '42'],
    ['"grüße ✓"', 'grüße ✓'],
  ]
  for (const [js, want] of cases) assert.equal(await ab.read(js, 'r'), want, js)

  // The slow read is sent first; each event carries its own id and value.
  const [slow, quick] = await Promise.all([
    ab.read('(() => { const t = Date.now(); while (Date.now() - t < 300); return "slow" })()', 'r'),
    ab.read('"quick"', 'r2'),
  ])
  assert.deepEqual([slow, quick], ['slow', 'quick'])
  const events = await ab.events()
  const order = events.map((e) => e.result).filter((r) => r === 'slow' || r === 'quick')
  assert.deepEqual(order, ['quick', 'slow'])
  assert.ok(events.every((e) => Object.keys(e).join() === 'reqId,result'))

  assert.equal(await host.invoke('agent_browser_eval', { js: 'throw new Error("x")', tab: 'r' }), null)
  assert.equal(await host.invoke('agent_browser_eval', { js: 'window.__evald = "yes"', tab: 'r' }), null)
  assert.equal(await ab.read('window.__evald', 'r'), 'yes')
  assert.equal(await host.refusal('agent_browser_eval', { js: '1', tab: 'gone' }), 'agent-browser webview not open')

  const count = (await ab.events()).length
  assert.equal(await host.invoke('report_agent_browser_result', { payload: { reqId: 'mine', result: { n: 1 } } }), null)
  assert.equal(await host.invoke('report_agent_browser_result', { payload: null }), null)
  await waitUntil(async () => (await ab.events()).length === count + 2)
  assert.deepEqual((await ab.events()).slice(count), [{ reqId: 'mine', result: { n: 1 } }, null])
})

test('agent pages call no command, and run the page driver as their one start script', async () => {
  await embed('d', 0, 0, 800, 600, `${origin}/fixtures/empty.html`)
  await ready('d', 'document.title === "Nothing to press"')
  await ab.read(`(window.webkit.messageHandlers.vask.postMessage({ cmd: 'get_home_dir', args: {} })
    .then((v) => { window.__answer = 'ok ' + v }, (e) => { window.__answer = String(e && e.message || e) }), "")`, 'd')
  await waitUntil(async () => (await ab.read('String(window.__answer)', 'd')) !== 'undefined')
  assert.equal(await ab.read('window.__answer', 'd'), 'Command get_home_dir not allowed by ACL')
  assert.equal(await ab.read('typeof window.__VASK_BRIDGE__', 'd'), 'undefined')

  // The snapshot of an empty page, as the driver's own tests expect it in Chromium.
  assert.deepEqual(JSON.parse(await ab.read('JSON.stringify(window.__vask_snapshot())', 'd')), {
    url: `${origin}/fixtures/empty.html`, title: 'Nothing to press', nodes: [], count: 0, shown: 0, truncated: false,
  })
  // 200 buttons, 50 of them in the 800x600 view: in-view ones first, capped at 160.
  await host.invoke('open_agent_browser', { url: `${origin}/fixtures/buttons.html`, tab: 'd' })
  await ready('d', 'document.title === "Buttons"')
  const snap = JSON.parse(await ab.read('JSON.stringify(window.__vask_snapshot())', 'd'))
  assert.deepEqual([snap.count, snap.shown, snap.truncated, snap.nodes.length], [200, 160, true, 160])
  const inView = Array.from({ length: 50 }, (_, i) => `b${i * 4}`)
  assert.deepEqual(snap.nodes.slice(0, 50).map((n) => [n.name, n.vp]), inView.map((name) => [name, 1]))
  // Loaded again on each navigation, never twice in one document.
  assert.equal(await ab.read('typeof window.__vask_action', 'd'), 'function')
})

test('a new load of window main closes every agent view and the shield', async () => {
  await embed('0', 0, 0, 100, 100)
  await host.invoke('agent_browser_shield', { show: true, x: 0, y: 0, width: 100, height: 100 })
  await ready('0')
  // A mark on the old page tells the new one from it, however long the reload takes to start.
  await app.session.execute('window.__beforeReload = true')
  await app.session.execute('location.reload()')
  await app.session.waitFor('return window.__beforeReload === undefined && !!window.__VASK_BRIDGE__ && document.readyState === "complete"')
  assert.equal(await host.refusal('agent_browser_read', { reqId: 'x', js: '1' }), 'agent-browser webview not open')
  // The shield went too: a new one is added, with its log line.
  const shown = linesWith('[agent-browser] shield shown at').length
  await host.invoke('agent_browser_shield', { show: true, x: 1, y: 2, width: 3, height: 4 })
  assert.equal(linesWith('[agent-browser] shield shown at (1,2) 3x4').length, 1)
  assert.equal(linesWith('[agent-browser] shield shown at').length, shown + 1)
  ab = await agentBrowser(app)
})

test('script dialogs are answered at once and the page goes on', async () => {
  await embed('dlg', 0, 0, 300, 200, `${origin}/dialogs`)
  await ready('dlg', 'window.__after === "went on"')
  assert.equal(await ab.read('JSON.stringify(window.__answers)', 'dlg'), '[false,null]')
  // A dialog opened by a read itself answers too, and the view keeps answering.
  assert.equal(await ab.read('JSON.stringify([alert("x"), confirm("y"), prompt("z", "d"), "after"])', 'dlg'),
    '[null,false,null,"after"]')
  assert.equal(await ab.read('document.title', 'dlg'), 'dialogs')
})

test('a refused redirect to a local file leaves the view on the page it was on, answering reads', async () => {
  await embed('rf', 0, 0, 300, 200)
  await ready('rf')
  const triggers = {
    'the page': () => ab.read('location.href = "/to-file"; "sent"', 'rf'),
    'open_agent_browser': () => host.invoke('open_agent_browser', { url: `${origin}/to-file`, tab: 'rf' }),
  }
  for (const [by, navigate] of Object.entries(triggers)) {
    await ab.read('window.__mark = "old"', 'rf')
    const before = redirectsToFile
    await navigate()
    await waitUntil(async () => redirectsToFile > before)
    // The page comes back (loaded afresh: WebKit ended the process that held it).
    await ready('rf', `location.href === "${origin}/probe" && document.title === "probe" && window.__mark === undefined`)
      .catch((e) => assert.fail(`after a redirect started by ${by}: ${e.message}`))
    assert.equal(await ab.read('typeof window.__vask_snapshot', 'rf'), 'function')
  }
})

test("an agent page's cookies are its own, not window main's", async () => {
  const value = `v${Date.now()}`
  await embed('ck', 0, 0, 300, 200, `${origin}/set-cookie?v=${value}`)
  await ready('ck', 'document.title === "cookie set"')
  assert.equal(await ab.read('document.cookie', 'ck'), `agent=${value}`)
  const fromMain = await app.session.executeAsync(`const [url, done] = arguments
    fetch(url, { credentials: 'include' }).then((r) => r.text()).then(done, (e) => done('error ' + e))`,
  [`${origin}/echo-cookie`])
  assert.equal(fromMain, '')
  // The agent views' store lives under the program's data folder.
  await waitUntil(async () => existsSync(path.join(app.home, 'data', 'app.vask.desktop', 'agent-browser', 'webkit', 'cookies.sqlite')))
})

test('a download an agent page starts is refused: nothing is written, one warning without the address', async () => {
  const downloads = path.join(app.home, 'Downloads')
  const before = existsSync(downloads) ? readdirSync(downloads) : []
  await embed('0', 0, 0, 400, 300)
  await ready('0')
  for (const [i, route] of ['/attachment?token=t0p', '/binary?token=t0p'].entries()) {
    await host.invoke('open_agent_browser', { url: `${origin}${route}`, tab: '0' })
    await waitUntil(() => linesWith('[agent-browser] download refused').length === i + 1)
  }
  // The view stays on the page it showed and answers reads.
  assert.equal(await ab.read('document.title', '0'), 'probe')
  assert.deepEqual(existsSync(downloads) ? readdirSync(downloads) : [], before)
  assert.ok(!logLines(app).some((l) => l.includes('t0p')))
})
