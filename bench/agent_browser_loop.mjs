// The desktop loop's own share of a pass in the real window, against the page
// driver's time in the same run, on a page of 1,000 elements. A pass runs from
// one next-step request to the next: the planner's answer (the request as the
// page times it), a click carried out by the driver in the view, the fixed
// 700 ms wait for the page, and the next snapshot. The driver's in-view time
// is timed inside the view around its two functions; what is left after the
// planner, the driver and the fixed waits is the loop's own (its reads and
// their bridge round trips, JSON both ways, bookkeeping, and how late its
// wait wakes, which is reported apart). Target: at most 1x.
//
//   npm --prefix web run build && scripts/build
//   (cd e2e && xvfb-run -a dbus-run-session -- node ../bench/agent_browser_loop.mjs)
//   PASSES=40 ELEMENTS=1000 ...
import { createServer } from 'node:http'
import { launchDesktop } from '../e2e/lib/desktop.mjs'
import { startKeyring } from '../e2e/lib/keyring.mjs'
import { signInSaved } from '../e2e/lib/saved_workspace.mjs'
import { waitFor } from '../e2e/lib/wait.mjs'
import { startSimulator } from '../simulator/src/index.mjs'

const PASSES = Number(process.env.PASSES || 20)
const ELEMENTS = Number(process.env.ELEMENTS || 1000)
// The wait after a page action: seven steps of 100 ms.
const FIXED_WAIT_MS = 700

// Blocks of ten elements, three of them interactive; the page times the
// driver's own two functions where the loop calls them.
const PAGE = `<!doctype html><html><head><title>Loop bench</title></head><body>
${'<div><p><span>text</span><em>em</em><strong>b</strong></p><a href="#x">link</a><button>press</button><input placeholder="field"><ul><li>item</li></ul></div>'.repeat(ELEMENTS / 10)}
<script>
window.__driverMs = { snapshot: [], action: [] };
for (const [name, list] of [['__vask_snapshot', 'snapshot'], ['__vask_action', 'action']]) {
  const own = window[name];
  window[name] = function () {
    const t = performance.now();
    try { return own.apply(this, arguments); } finally { window.__driverMs[list].push([performance.timeOrigin + t, performance.now() - t]); }
  };
}
</script></body></html>`

const STORE = (id) => `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('${id}')`
const sum = (xs) => xs.reduce((a, b) => a + b, 0)

const server = createServer((req, res) => res.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' }).end(PAGE))
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
const pageUrl = `http://127.0.0.1:${server.address().port}/bench`

const keyring = await startKeyring()
const sim = await startSimulator({ wsScheme: 'http' })
const app = await launchDesktop({ trustCa: sim.caPath })
let code = 0
try {
  const js = (source, ...args) => app.session.execute(source, args)
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await js(`return window.__VASK_BRIDGE__.invoke('plugin:window|set_size', { width: 1400, height: 900 })`)
  const acme = sim.workspaces[0]
  await signInSaved(app, acme, acme.users.find((u) => u.email === 'grace@acme.test'))
  const click = { success: true, action: { tool: 'browserInteract', args: { action: 'click', ref: { $ref: { role: 'button', name: 'press' } } } } }
  await sim.control('POST', '/control/planner', {
    task_contains: 'bench the loop',
    steps: [
      { answer: { success: true, action: { tool: 'browserNavigate', args: { url: pageUrl } } } },
      ...Array.from({ length: PASSES + 1 }, () => ({ answer: click })),
      { answer: { success: true, done: true } },
    ],
  })
  await js(`${STORE('tabs')}.openTab('native_browser_tab', 'list', { name_key: 'frame.agentBrowser' }, { preview: false })`)
  await waitFor(() => js(`return !!${STORE('browserSessions')}?.catalogueLoaded`), 'the catalogue')
  await js(`performance.setResourceTimingBufferSize(100000); performance.clearResourceTimings()`)
  await js(`const el = document.querySelector('[data-testid="task-input"] textarea'); el.value = 'Please bench the loop'; el.dispatchEvent(new Event('input'))`)
  await waitFor(() => js(`return !!document.querySelector('[data-testid="plan-summary"]') && !document.querySelector('[data-testid="start-session"]').disabled`), 'Start enabled')
  await js(`document.querySelector('[data-testid="start-session"]').click()`)
  // Looked at seldom: each look runs in the page the loop shares.
  await waitFor(async () => (await js(`return ${STORE('browserSessions')}.open?.status`)) === 'done', 'the run done', 180000, 3000)
  const { plans } = await sim.control('GET', '/control/planner/runs')
  if (plans[0].failed) throw new Error(`the script failed: ${plans[0].failed}`)

  // The page's own view of each next-step request, in order.
  const requests = await js(
    `return performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/next-step')).map((e) => [performance.timeOrigin + e.startTime, e.responseEnd - e.startTime])`,
  )
  const driver = await js(
    `const reqId = 'bench-' + Math.random()
    return new Promise((resolve) => {
      window.__VASK_BRIDGE__.listen('agent-browser:result', (e) => e.payload.reqId === reqId && resolve(e.payload.result))
      window.__VASK_BRIDGE__.invoke('agent_browser_read', { reqId, js: 'JSON.stringify(window.__driverMs)', tab: '0' })
    })`,
  ).then(JSON.parse)
  const snapshotChars = JSON.stringify((await sim.control('GET', '/control/planner/runs')).runs.at(-1).body.snapshot).length
  // One read's round trip through the host, page to view and back, for a trivial expression.
  const readTrip = await js(`const times = []
    return new Promise((resolve) => {
      let waiting = null
      window.__VASK_BRIDGE__.listen('agent-browser:result', (e) => waiting && e.payload.reqId === waiting.id && waiting.resolve()).then(async () => {
        for (let i = 0; i < 30; i++) {
          const id = 'trip-' + i
          const seen = new Promise((resolve) => { waiting = { id, resolve } })
          const t = performance.now()
          await window.__VASK_BRIDGE__.invoke('agent_browser_read', { reqId: id, js: '"1"', tab: '0' })
          await seen
          times.push(performance.now() - t)
        }
        resolve(times.reduce((a, b) => a + b, 0) / times.length)
      })
    })`)
  // How late the page's 100 ms timers wake on this machine now: a wait's steps
  // run to one deadline, so a wait ends about one wake late.
  const lateness = await js(`return (async () => {
    const late = []
    for (let i = 0; i < 70; i++) { const t = performance.now(); await new Promise((r) => setTimeout(r, 100)); late.push(performance.now() - t - 100) }
    return late.reduce((a, b) => a + b, 0) / late.length
  })()`)

  // Request 0 went from the blank start page and was answered with the
  // navigation; requests 1 to PASSES+1 with a click. A measured pass runs from
  // request p to request p+1: the click request p answered and the snapshot
  // sent with request p+1. In the view's lists (kept from the bench page on),
  // snapshot k went with request k+1 and action k was the click request k+1 answered.
  // Both pages share the machine's clock, so the gaps between them are timed too:
  // answer to action, action to snapshot (less the fixed wait), snapshot to the next request.
  const passes = []
  for (let p = 1; p <= PASSES; p++) {
    const [start, planner] = requests[p]
    const [actionAt, actionMs] = driver.action[p - 1]
    const [snapshotAt, snapshotMs] = driver.snapshot[p]
    passes.push({
      span: requests[p + 1][0] - start,
      planner,
      driverMs: actionMs + snapshotMs,
      toAction: actionAt - (start + planner),
      toSnapshot: snapshotAt - (actionAt + actionMs) - FIXED_WAIT_MS,
      toRequest: requests[p + 1][0] - (snapshotAt + snapshotMs),
    })
  }
  if (driver.action.length < PASSES || driver.snapshot.length < PASSES + 1) throw new Error(`the driver was timed ${driver.action.length} and ${driver.snapshot.length} times`)
  const spans = sum(passes.map((p) => p.span))
  const planner = sum(passes.map((p) => p.planner))
  const driverMs = sum(passes.map((p) => p.driverMs))
  const fixed = FIXED_WAIT_MS * PASSES
  const own = spans - planner - driverMs - fixed
  const ownLessLateness = own - lateness * PASSES
  const per = (x) => (x / PASSES).toFixed(2)
  console.log(`desktop loop on a page of ${ELEMENTS} elements (a snapshot of ${snapshotChars} characters), ${PASSES} passes, per pass (ms):`)
  console.log(`  whole ${per(spans)}; planner ${per(planner)}; driver in the view ${per(driverMs)}; fixed waits ${per(fixed)}`)
  console.log(`  the loop's own ${per(own)}: answer to action ${per(sum(passes.map((p) => p.toAction)))}, action to snapshot less the wait ${per(sum(passes.map((p) => p.toSnapshot)))}, snapshot to the next request ${per(sum(passes.map((p) => p.toRequest)))}`)
  console.log(`  (its 100 ms timers wake ${lateness.toFixed(2)} late over a wait; a trivial read's round trip through the host is ${readTrip.toFixed(2)})`)
  console.log(`loop's own against the driver: ${(own / driverMs).toFixed(3)}x; without the timers' lateness ${(ownLessLateness / driverMs).toFixed(3)}x (target 1x)`)
  code = ownLessLateness / driverMs <= 1 ? 0 : 1
} catch (error) {
  console.error(error)
  code = 2
} finally {
  await app.close()
  await sim.stop()
  await keyring.stop()
  server.close()
}
process.exit(code)
