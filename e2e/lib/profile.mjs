// Where a test file's time goes, when VASK_E2E_PROFILE is set: each phase's
// wall time and the processor time spent meanwhile by this process (the test,
// its simulator and page server) and by the browser or program it drives.
// The table is printed when the file ends.
import { readFileSync, readdirSync } from 'node:fs'

export const profiling = !!process.env.VASK_E2E_PROFILE

const TICK_MS = 10 // USER_HZ is 100 on Linux

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'latin1')
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ')
    return { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) * TICK_MS }
  } catch {
    return null
  }
}

// Processor time of the processes below `root` whose command matches
// `name`. A process that has ended counts with what it had last time seen.
const seen = new Map()
function treeCpu(root, name) {
  const all = new Map()
  for (const pid of readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue
    const s = stat(pid)
    if (s) all.set(Number(pid), s)
  }
  for (const [pid, s] of all) {
    let up = pid
    while (up > 1 && up !== root) up = all.get(up)?.ppid ?? 0
    if (up !== root) continue
    let command = ''
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, 'latin1')
    } catch {}
    if (name.test(command)) seen.set(`${name} ${pid}`, s.cpu)
  }
  let total = 0
  for (const [key, cpu] of seen) if (key.startsWith(`${name} `)) total += cpu
  return total
}

// The browser is the runner's worker's (the grandparent: `node --test` runs
// the file in a process of its own) or this file's own.
const workerPid = () => (process.env.VASK_E2E_BROWSER ? stat(process.ppid)?.ppid ?? process.ppid : process.pid)
const BROWSER = /chrom/
const PROGRAM = /vask-desktop|WebKit/

function sample() {
  const own = process.cpuUsage()
  const root = workerPid()
  return { wall: performance.now(), own: (own.user + own.system) / 1000, browser: treeCpu(root, BROWSER), program: treeCpu(root, PROGRAM) }
}

const phases = new Map()
let last = profiling ? sample() : null
let tests = 0

/** Ends the phase running since the last mark as `name`. */
export function mark(name) {
  if (!profiling) return
  const now = sample()
  const p = phases.get(name) ?? { wall: 0, own: 0, browser: 0, program: 0, count: 0 }
  for (const k of ['wall', 'own', 'browser', 'program']) p[k] += now[k] - last[k]
  p.count++
  phases.set(name, p)
  last = now
}

/** Counts a test, for the per-test averages. */
export function countTest() {
  if (profiling) tests++
}

export function report(title) {
  if (!profiling) return
  const cell = (v) => v.toFixed(0).padStart(9)
  const rows = [...phases].map(([name, p]) => {
    const each = (k) => cell(p[k] / p.count)
    return `${name.padEnd(22)}${String(p.count).padStart(6)}${each('wall')}${each('own')}${each('browser')}${each('program')}${cell(p.wall)}`
  })
  const total = (k) => [...phases.values()].reduce((t, p) => t + p[k], 0)
  const head = ['times', 'wall', 'node', 'browser', 'program', 'all wall'].map((h, i) => h.padStart(i ? 9 : 6)).join('')
  process.stderr.write(
    `\nprofile ${title}: ${tests} tests; ms each time (node: this process; browser, program: their process trees)\n` +
      `${'phase'.padEnd(22)}${head}\n${rows.join('\n')}\n` +
      `${'whole file'.padEnd(22)}${''.padStart(6)}${cell(total('wall'))}${cell(total('own'))}${cell(total('browser'))}${cell(total('program'))}\n`,
  )
}
