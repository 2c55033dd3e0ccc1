// Bridge round trips in the real window: a main-thread command, a task
// command and file reads of growing size against a raw script message to the
// same handler (refused at once, so it measures the message path alone), plus
// parallel file reads.
// Run: xvfb-run -a dbus-run-session node bench/bridge_roundtrip.mjs
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { launchDesktop } from '../e2e/lib/desktop.mjs'

const CALLS = Number(process.env.CALLS ?? 2000)
// The page's clock is coarse (0.1 ms at best), so calls are timed in batches.
const BATCH = 25

const app = await launchDesktop()
try {
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  const file = path.join(app.home, 'sample.txt')
  writeFileSync(file, 'x'.repeat(64 * 1024))

  // The three kinds take turns batch by batch, so a change in the machine's
  // load while the run lasts falls on each of them alike.
  const [raw, main, task] = await app.session.executeAsync(
    `const [kinds, calls, batch, done] = arguments
     const raw = () => window.webkit.messageHandlers.vask.postMessage({}).catch(() => {})
     const calls_of = kinds.map(([kind, args]) => kind === 'raw' ? raw : () => window.__VASK_BRIDGE__.invoke(kind, args))
     ;(async () => {
       for (const call of calls_of) for (let i = 0; i < 50; i++) await call()
       const times = calls_of.map(() => [])
       for (let b = 0; b < calls / batch; b++) {
         for (const [k, call] of calls_of.entries()) {
           const t = performance.now()
           for (let i = 0; i < batch; i++) await call()
           times[k].push((performance.now() - t) / batch)
         }
       }
       done(times.map((list) => {
         list.sort((a, b) => a - b)
         return { p50: list[Math.floor(list.length * 0.5)], p99: list[Math.floor(list.length * 0.99)] }
       }))
     })()`,
    [[['raw', {}], ['get_home_dir', {}], ['file_exists', { path: file }]], CALLS, BATCH],
  )
  const row = (name, r) =>
    console.log(`${name.padEnd(22)} p50 ${r.p50.toFixed(3)} ms  p99 ${r.p99.toFixed(3)} ms  ` +
      `(p50 ${(r.p50 / raw.p50).toFixed(2)}x raw)`)
  console.log(`bridge round trips, ${CALLS} sequential calls each (percentiles of ${BATCH}-call batches)`)
  row('raw script message', raw)
  row('get_home_dir (main)', main)
  row('file_exists (task)', task)

  // Answers of growing size: what the answer's way back costs per byte.
  const ANSWER_CALLS = Number(process.env.ANSWER_CALLS ?? 20)
  console.log(`read_local_file answers, ${ANSWER_CALLS} sequential calls each (mean)`)
  const readMs = {}
  for (const [label, size] of [['1 KiB', 1024], ['64 KiB', 64 * 1024], ['1 MiB', 1024 * 1024]]) {
    const sized = path.join(app.home, `answer-${size}.txt`)
    writeFileSync(sized, 'x'.repeat(size))
    const ms = await app.session.executeAsync(
      `const [file, calls, size, done] = arguments
       ;(async () => {
         for (let i = 0; i < 3; i++) await window.__VASK_BRIDGE__.invoke('read_local_file', { path: file })
         const t = performance.now()
         for (let i = 0; i < calls; i++) {
           const text = await window.__VASK_BRIDGE__.invoke('read_local_file', { path: file })
           if (text.length !== size) throw new Error('short answer')
         }
         done((performance.now() - t) / calls)
       })().catch((e) => done(String(e)))`,
      [sized, ANSWER_CALLS, size],
    )
    if (typeof ms !== 'number') throw new Error(`read_local_file of ${label}: ${ms}`)
    console.log(`read_local_file ${label.padEnd(7)} ${ms.toFixed(2)} ms  (${(ms / raw.p50).toFixed(1)}x raw)`)
    readMs[size] = ms
  }
  // The same megabyte carried by a raw message: one crossing of the text alone.
  const rawMiB = await app.session.executeAsync(
    `const [calls, size, done] = arguments
     const text = 'x'.repeat(size)
     const send = () => window.webkit.messageHandlers.vask.postMessage({ text }).catch(() => {})
     ;(async () => {
       for (let i = 0; i < 3; i++) await send()
       const t = performance.now()
       for (let i = 0; i < calls; i++) await send()
       done((performance.now() - t) / calls)
     })()`,
    [ANSWER_CALLS, 1024 * 1024],
  )
  console.log(`raw script message carrying 1 MiB ${rawMiB.toFixed(2)} ms; ` +
    `read_local_file of 1 MiB is ${(readMs[1024 * 1024] / rawMiB).toFixed(2)}x that`)

  const single = await app.session.executeAsync(
    `const [file, done] = arguments
     const t = performance.now()
     ;(async () => { for (let i = 0; i < 20; i++) await window.__VASK_BRIDGE__.invoke('read_local_file', { path: file }); done((performance.now() - t) / 20) })()`,
    [file],
  )
  console.log(`one read_local_file of 64 KiB: ${single.toFixed(2)} ms`)
  const parallel = await app.session.executeAsync(
    `const [file, done] = arguments
     const t = performance.now()
     Promise.all(Array.from({ length: 100 }, () => window.__VASK_BRIDGE__.invoke('read_local_file', { path: file })))
       .then((all) => done({ ms: performance.now() - t, bytes: all.reduce((n, s) => n + s.length, 0) }))`,
    [file],
  )
  console.log(`100 parallel read_local_file of 64 KiB: ${parallel.ms.toFixed(1)} ms, ` +
    `${(parallel.bytes / 1048576 / (parallel.ms / 1000)).toFixed(1)} MiB/s`)
} finally {
  await app.close()
}
