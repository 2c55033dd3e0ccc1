// The agent browser in the real window: the round trip of agent_browser_read
// (command sent to its event seen in window main's page) for a trivial
// script, against that of report_agent_browser_result, which emits the same
// event with no web view in between; then the memory each agent view adds
// (RSS and PSS, from the first view to the sixth) against bare web views in
// the minimal WebKitGTK program.
// Run: xvfb-run -a dbus-run-session -- node bench/agent_browser_roundtrip.mjs
import { spawn } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { binary, launchDesktop } from '../e2e/lib/desktop.mjs'
import { bridge } from '../e2e/lib/page.mjs'
import { agentBrowser } from '../e2e/lib/agent_browser.mjs'

const ROUNDS = Number(process.env.ROUNDS ?? 1000)

// Both round trips are timed inside the page, so the WebDriver hop is not counted.
const TIMED = `const [cmd, rounds, done] = arguments
  const times = []
  let waiting = null
  window.__VASK_BRIDGE__.listen('agent-browser:result', (e) => {
    if (waiting && e.payload && e.payload.reqId === waiting.id) waiting.resolve()
  }).then(async () => {
    for (let i = 0; i < rounds; i++) {
      const id = 'b' + i
      const seen = new Promise((resolve) => { waiting = { id, resolve } })
      const t0 = performance.now()
      const args = cmd === 'agent_browser_read' ? { reqId: id, js: '"x"', tab: '0' }
        : { payload: { reqId: id, result: 'x' } }
      await window.__VASK_BRIDGE__.invoke(cmd, args)
      await seen
      times.push(performance.now() - t0)
    }
    // The page's clock ticks in whole milliseconds: the mean resolves finer than a median.
    const mean = times.reduce((a, b) => a + b, 0) / times.length
    times.sort((a, b) => a - b)
    done({ mean, p95: times[Math.floor(times.length * 0.95)] })
  })`

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

function processes() {
  const procs = new Map()
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      procs.set(Number(pid), { ppid, comm: readFileSync(`/proc/${pid}/comm`, 'utf8').trim() })
    } catch {}
  }
  return procs
}

// RSS and PSS (which shares each shared page out among its users) of the
// given processes and every process below them: the WebKit web, network and
// GPU processes.
function memoryOf(roots) {
  const procs = processes()
  const ours = new Set(roots)
  for (let grew = true; grew; ) {
    grew = false
    for (const [pid, p] of procs) {
      if (!ours.has(pid) && ours.has(p.ppid)) {
        ours.add(pid)
        grew = true
      }
    }
  }
  let rss = 0
  let pss = 0
  for (const pid of ours) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0)
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0)
    } catch {}
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: ours.size }
}

// The program started for this run, found by its home folder.
function programPids(home) {
  return [...processes()].filter(([pid, p]) => {
    if (p.comm !== 'vask-desktop') return false
    try {
      return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)
    } catch {
      return false
    }
  }).map(([pid]) => pid)
}

// The minimal program with `count` bare views of `page`, measured once they
// have loaded and settled.
async function minimalWith(count, page) {
  const child = spawn(path.join(path.dirname(binary), 'bench', 'minimal_webview'), ['--views', String(count), page],
    { stdio: ['pipe', 'pipe', 'ignore'] })
  try {
    await new Promise((resolve, reject) => {
      let out = ''
      child.stdout.on('data', (d) => { out += d; if (out.includes('views loaded')) resolve() })
      child.once('exit', () => reject(new Error('the minimal program ended early')))
    })
    await sleep(SETTLE)
    return memoryOf([child.pid])
  } finally {
    child.stdin.end()  // its way to end
    await new Promise((r) => (child.exitCode === null ? child.once('exit', r) : r()))
  }
}

const SETTLE = Number(process.env.SETTLE_MS ?? 3000)

const app = await launchDesktop()
try {
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  const host = bridge(app.session)
  await host.invoke('plugin:window|set_size', { width: 1200, height: 900 })
  await host.invoke('agent_browser_embed', { url: 'data:text/html,<title>b</title>', x: 0, y: 0, width: 300, height: 200 })
  await new Promise((r) => setTimeout(r, 1500))

  const report = await app.session.executeAsync(TIMED, ['report_agent_browser_result', ROUNDS])
  const read = await app.session.executeAsync(TIMED, ['agent_browser_read', ROUNDS])
  console.log(`round trip over ${ROUNDS} rounds (mean / p95, ms):`)
  console.log(`  report_agent_browser_result  ${report.mean.toFixed(3)} / ${report.p95.toFixed(3)}`)
  console.log(`  agent_browser_read           ${read.mean.toFixed(3)} / ${read.p95.toFixed(3)}`)
  console.log(`  read / report                ${(read.mean / report.mean).toFixed(2)}x`)

  await host.invoke('close_all_agent_browser')
  const page = 'data:text/html,<title>v</title><p>' + 'agent view '.repeat(200)
  const ab = await agentBrowser(app)
  const open = async (tab) => {
    await host.invoke('agent_browser_embed', { url: page, x: tab * 150, y: 0, width: 150, height: 300, tab: String(tab) })
    for (let i = 0; i < 200 && (await ab.read('document.readyState', String(tab)).catch(() => '')) !== 'complete'; i++) {
      await sleep(50)
    }
  }
  // From the first view to the sixth, so the start of the views' own web
  // context counts in neither program.
  await open(0)
  await sleep(SETTLE)
  const one = memoryOf(programPids(app.home))
  for (let tab = 1; tab < 6; tab++) await open(tab)
  await sleep(SETTLE)
  const six = memoryOf(programPids(app.home))
  const bareOne = await minimalWith(1, page)
  const bareSix = await minimalWith(6, page)

  const perView = (a, b, key) => (b[key] - a[key]) / 5
  console.log('memory of the program and its WebKit processes (MiB):')
  console.log(`  one agent view    RSS ${one.rss.toFixed(1)}  PSS ${one.pss.toFixed(1)}  in ${one.processes} processes`)
  console.log(`  six agent views   RSS ${six.rss.toFixed(1)}  PSS ${six.pss.toFixed(1)}  in ${six.processes} processes`)
  console.log('the minimal program with bare web views (MiB):')
  console.log(`  one view          RSS ${bareOne.rss.toFixed(1)}  PSS ${bareOne.pss.toFixed(1)}  in ${bareOne.processes} processes`)
  console.log(`  six views         RSS ${bareSix.rss.toFixed(1)}  PSS ${bareSix.pss.toFixed(1)}  in ${bareSix.processes} processes`)
  for (const key of ['rss', 'pss']) {
    const ours = perView(one, six, key)
    const bare = perView(bareOne, bareSix, key)
    console.log(`  per view ${key.toUpperCase()}: agent view ${ours.toFixed(1)} MiB, bare view ${bare.toFixed(1)} MiB, ` +
      `${(ours / bare).toFixed(2)}x`)
  }
} finally {
  await app.close()
}
