// Runs end-to-end test files side by side: each worker is a machine of its
// own (worker_env) running one file at a time, and the next file goes to
// whichever worker is free. Files marked `// e2e: run alone` run last, one at
// a time with the rest of the machine idle. A file that fails side by side is
// run once more alone; if it passes then, it is flaky: it does not fail the
// run, but it is named last of all, with the cases that failed, where nobody
// reading the end of the log can miss it (its first output stays in the log).
// Past a handful of failures the run is plainly broken and nothing is re-run.
//   node lib/parallel.mjs [--jobs=N] [node --test options] [files or folders]
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { availableParallelism, tmpdir } from 'node:os'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { fileURLToPath } from 'node:url'

const e2eDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..')
const RESULT = '@@vask-e2e-result '
const ALONE = /^\/\/ e2e: run alone\b/m
const MAX_RERUNS = 10
// How long each file took last time, so the longest start first.
const durationsFile = process.env.VASK_E2E_DURATIONS || path.join(e2eDir, '..', 'build', 'e2e-durations.json')

function testFiles(target) {
  const full = path.resolve(e2eDir, target)
  if (!statSync(full).isDirectory()) return [full]
  return readdirSync(full, { withFileTypes: true })
    .sort((a, b) => a.name.localeCompare(b.name))
    .flatMap((e) => (e.isDirectory() ? testFiles(path.join(full, e.name)) : /\.test\.m?js$/.test(e.name) ? [path.join(full, e.name)] : []))
}

function parseArgs(argv) {
  let jobs = Number(process.env.VASK_E2E_JOBS) || availableParallelism()
  const nodeOptions = []
  const targets = []
  for (const arg of argv) {
    if (arg.startsWith('--jobs=')) jobs = Number(arg.slice(7))
    else if (arg.startsWith('-')) nodeOptions.push(arg)
    else targets.push(arg)
  }
  if (!Number.isInteger(jobs) || jobs < 1) throw new Error(`not a number of workers: ${jobs}`)
  return { jobs: Math.max(2, jobs), nodeOptions, targets: targets.length ? targets : ['tests/'] }
}

function readDurations() {
  try {
    return JSON.parse(readFileSync(durationsFile, 'utf8'))
  } catch {
    return {}
  }
}

// Longest first by the last run; without one, desktop files (the slowest)
// ahead of browser ones, larger files first.
function order(files, durations) {
  const guess = (f) => durations[path.relative(e2eDir, f)] ?? (f.includes(`${path.sep}host${path.sep}`) ? 1e6 : 0) + statSync(f).size
  return [...files].sort((a, b) => guess(b) - guess(a))
}

class Worker {
  constructor(index, root, nodeOptions, onExit) {
    this.index = index
    this.dir = path.join(root, `worker-${index}`)
    mkdirSync(this.dir)
    this.log = []
    this.pending = null
    this.proc = spawn(path.join(e2eDir, 'lib', 'worker_env'), [this.dir, process.execPath, path.join(e2eDir, 'lib', 'worker.mjs'), this.dir, RESULT, ...nodeOptions], {
      cwd: e2eDir,
      stdio: ['pipe', 'pipe', 'pipe'],
      detached: true, // a process group of its own, ended as a whole
    })
    this.ready = new Promise((resolve) => (this.markReady = resolve))
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      if (!line.startsWith(RESULT)) return this.log.push(line)
      const message = JSON.parse(line.slice(RESULT.length))
      if (message.ready) return this.markReady(true)
      const { resolve } = this.pending
      this.pending = null
      resolve(message)
    })
    this.proc.stderr.on('data', (d) => this.log.push(d.toString()))
    this.proc.on('exit', (code, signal) => {
      this.gone = true
      this.markReady(false)
      if (this.pending) {
        const { file, resolve, started } = this.pending
        this.pending = null
        resolve({ file, code: 1, ms: Date.now() - started, output: `worker ${index} ended (${signal ?? code}) during this file:\n${this.log.join('\n')}\n` })
      }
      onExit(this)
    })
  }

  run(file) {
    return new Promise((resolve) => {
      this.pending = { file, resolve, started: Date.now() }
      this.proc.stdin.write(file + '\n')
    })
  }

  finish() {
    if (!this.gone) this.proc.stdin.end()
    return new Promise((resolve) => (this.gone ? resolve() : this.proc.once('exit', resolve)))
  }

  kill() {
    try {
      process.kill(-this.proc.pid, 'SIGKILL')
    } catch {}
  }
}

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`

// Totals from the closing summary lines the test runner prints.
function counts(output) {
  const get = (name) => Number(new RegExp(`^ℹ ${name} (\\d+)$`, 'm').exec(output)?.[1] ?? 0)
  return { tests: get('tests'), pass: get('pass'), fail: get('fail') }
}

// The flaky files, after everything else: each with the cases that failed
// side by side.
function flakyReport(flaky) {
  const rule = '!'.repeat(78)
  const lines = ['', rule, `!! FLAKY: ${flaky.length} ${flaky.length === 1 ? 'file' : 'files'} failed side by side and passed only when run again alone`]
  for (const r of flaky) {
    const failures = new Set(r.flaky.output.split('\n').filter((l) => /^\s*✖/.test(l) && !l.includes('failing tests:')).map((l) => l.trim()))
    lines.push(`!!   ${path.relative(e2eDir, r.file)}`, ...[...failures].map((l) => `!!       ${l}`))
  }
  lines.push('!! Each is a fault to fix: a race or a timing assumption that a busy machine breaks.', rule)
  return lines.join('\n')
}

async function main() {
  const { jobs, nodeOptions, targets } = parseArgs(process.argv.slice(2))
  const durations = readDurations()
  const files = order([...new Set(targets.flatMap(testFiles))], durations)
  const alone = files.filter((f) => ALONE.test(readFileSync(f, 'utf8')))
  const shared = files.filter((f) => !alone.includes(f))
  const root = mkdtempSync(path.join(tmpdir(), 'vask-e2e-run-'))
  const started = Date.now()
  const results = []
  const workers = new Set()
  let next = 0

  const stop = () => {
    for (const w of workers) w.kill()
    rmSync(root, { recursive: true, force: true })
  }
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => (stop(), process.exit(130)))

  let rerunning = false
  const report = (worker, result) => {
    const name = path.relative(e2eDir, result.file)
    const status = result.code === 0 ? 'ok' : 'FAILED'
    const how = rerunning ? ', run again alone' : ''
    process.stdout.write(`\n▶ ${name}: ${status} in ${seconds(result.ms)} (worker ${worker.index}${how})\n${result.output}`)
    if (!rerunning) return results.push(result)
    const first = results.findIndex((r) => r.file === result.file)
    results[first] = { ...result, flaky: result.code === 0 ? results[first] : null }
  }

  let index = 0
  const startWorker = () => {
    const w = new Worker(index++, root, nodeOptions, (gone) => workers.delete(gone))
    workers.add(w)
    return w
  }
  // A worker takes files until none are left; one that cannot start, or
  // ends, hands its place to a new one.
  const drive = async (w, queue) => {
    while (next < queue.length) {
      if (!(await w.ready)) {
        process.stderr.write(`worker ${w.index} did not start:\n${w.log.join('\n')}\n`)
        if (index > jobs * 3) throw new Error('workers keep failing to start')
        w = startWorker()
        continue
      }
      // Others may have taken the last files while this one started.
      if (next >= queue.length) break
      const result = await w.run(queue[next++])
      report(w, result)
      if (w.gone) w = startWorker()
    }
    return w
  }

  const count = Math.min(jobs, Math.max(1, shared.length))
  console.log(`e2e: ${shared.length} files on ${count} workers` + (alone.length ? `, then ${alone.length} alone` : ''))
  try {
    const first = Array.from({ length: count }, startWorker)
    const finished = await Promise.all(first.map((w) => drive(w, shared)))
    const [last, ...rest] = finished
    await Promise.all(rest.map((w) => w.finish()))
    let w = last
    if (alone.length) {
      next = 0
      w = await drive(w, alone)
    }
    const again = results.filter((r) => r.code !== 0).map((r) => r.file)
    if (again.length && again.length <= MAX_RERUNS && results.length === files.length) {
      console.log(`\ne2e: ${again.length} failed files run again, one at a time`)
      rerunning = true
      next = 0
      w = await drive(w, again)
    }
    await w.finish()
  } finally {
    stop()
  }

  // Written whole and then renamed: another run may be reading it.
  mkdirSync(path.dirname(durationsFile), { recursive: true })
  const fresh = `${durationsFile}.${process.pid}`
  writeFileSync(fresh, JSON.stringify({ ...durations, ...Object.fromEntries(results.map((r) => [path.relative(e2eDir, r.file), r.flaky?.ms ?? r.ms])) }, null, 2) + '\n')
  renameSync(fresh, durationsFile)

  const failed = results.filter((r) => r.code !== 0)
  const total = results.reduce((t, r) => {
    const c = counts(r.output)
    return { tests: t.tests + c.tests, pass: t.pass + c.pass, fail: t.fail + c.fail }
  }, { tests: 0, pass: 0, fail: 0 })
  console.log(`\ne2e: ${results.length} files, ${total.tests} tests, ${total.pass} passed, ${total.fail} failed, in ${seconds(Date.now() - started)} on ${count} workers`)
  for (const r of [...results].sort((a, b) => b.ms - a.ms))
    console.log(`  ${seconds(r.ms).padStart(8)}  ${path.relative(e2eDir, r.file)}${r.code ? '  FAILED' : r.flaky ? '  flaky: failed side by side, passed alone' : ''}`)
  if (results.length < files.length) console.log(`e2e: ${files.length - results.length} files did not run`)
  const flaky = results.filter((r) => r.flaky)
  if (flaky.length) console.log(flakyReport(flaky))
  process.exitCode = failed.length || results.length < files.length ? 1 : 0
}

await main()
