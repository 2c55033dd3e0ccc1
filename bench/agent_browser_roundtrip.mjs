// The agent browser in the real window: the round trip of agent_browser_read
// (command sent to its event seen in window main's page) for a trivial
// script, against that of report_agent_browser_result, which emits the same
// event with no web view in between; then the memory of six open views.
// Run: xvfb-run -a dbus-run-session -- node bench/agent_browser_roundtrip.mjs
import { execFileSync } from 'node:child_process'
import { readFileSync, readdirSync } from 'node:fs'
import { launchDesktop } from '../e2e/lib/desktop.mjs'
import { bridge } from '../e2e/lib/page.mjs'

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

// The program started for this run (found by its home folder) and every
// process below it: the WebKit web, network and GPU processes.
function rssOfWebKit(home) {
  const procs = new Map()
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0)
      procs.set(Number(pid), { ppid, kb, comm: readFileSync(`/proc/${pid}/comm`, 'utf8').trim() })
    } catch {}
  }
  const roots = [...procs.keys()].filter((pid) => {
    if (procs.get(pid).comm !== 'vask-desktop') return false
    try {
      return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${home}`)
    } catch {
      return false
    }
  })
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
  let kb = 0
  for (const pid of ours) kb += procs.get(pid).kb
  return { mib: kb / 1024, processes: ours.size }
}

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
  await new Promise((r) => setTimeout(r, 2000))
  const idle = rssOfWebKit(app.home)
  const page = 'data:text/html,<title>v</title><p>' + 'agent view '.repeat(200)
  for (let i = 0; i < 6; i++) {
    await host.invoke('agent_browser_embed', { url: page, x: i * 150, y: 0, width: 150, height: 300, tab: String(i) })
  }
  await new Promise((r) => setTimeout(r, 4000))
  const six = rssOfWebKit(app.home)
  console.log(`memory (RSS of the program and its WebKit processes):`)
  console.log(`  no agent views   ${idle.mib.toFixed(1)} MiB in ${idle.processes} processes`)
  console.log(`  six agent views  ${six.mib.toFixed(1)} MiB in ${six.processes} processes`)
  console.log(`  per view         ${((six.mib - idle.mib) / 6).toFixed(1)} MiB`)
} finally {
  await app.close()
}
