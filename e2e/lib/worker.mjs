// One worker of the parallel run, inside its own environment (worker_env):
// it takes test files one per line on stdin, runs each in a `node --test`
// process of its own and answers one result line per file on stdout. The
// worker's Chromium is shared by its files; each test opens a fresh context.
import { spawn } from 'node:child_process'
import { X509Certificate, createHash } from 'node:crypto'
import { writeFileSync } from 'node:fs'
import path from 'node:path'
import { createInterface } from 'node:readline'
import { chromium } from 'playwright-core'
import { CHROMIUM_ARGS, TEST_BROWSER_PATH } from './chromium.mjs'
import { makeRunCertificates } from '../../simulator/src/tls.mjs'

// The runner names the folder, the prefix that marks its lines and options
// for `node --test`.
const [dir, RESULT, ...nodeOptions] = process.argv.slice(2)

// The pages' simulators in this worker serve this certificate, so the shared
// browser can be told to accept its key (and no other) when it starts.
const certs = await makeRunCertificates({ dir: path.join(dir, 'tls') })
const tlsFile = path.join(dir, 'tls', 'server.json')
writeFileSync(tlsFile, JSON.stringify({ caPath: certs.caPath, ca: certs.ca, cert: certs.cert, key: certs.key }), { mode: 0o600 })
const spki = new X509Certificate(certs.cert).publicKey.export({ type: 'spki', format: 'der' })
const browser = await chromium.launchServer({
  executablePath: TEST_BROWSER_PATH,
  headless: true,
  args: [...CHROMIUM_ARGS, `--ignore-certificate-errors-spki-list=${createHash('sha256').update(spki).digest('base64')}`],
})

// A file that runs past this is stopped and fails with what it printed, so
// one hung test cannot use up the whole run's time.
const FILE_LIMIT_MS = Number(process.env.VASK_E2E_FILE_LIMIT_S || 900) * 1000

let running = null
const stopGroup = (child) => {
  try {
    process.kill(-child.pid, 'SIGKILL')
  } catch {}
}
process.on('exit', () => running && stopGroup(running))

function runFile(file) {
  return new Promise((resolve) => {
    const started = Date.now()
    const child = spawn(process.execPath, ['--test', '--test-reporter=spec', '--test-timeout=300000', ...nodeOptions, file], {
      env: { ...process.env, VASK_E2E_BROWSER: browser.wsEndpoint(), VASK_E2E_SERVER_TLS: tlsFile },
      stdio: ['ignore', 'pipe', 'pipe'],
      // A group of its own: `node --test` runs the file in a child process,
      // which must go with it when the file is stopped.
      detached: true,
    })
    running = child
    const output = []
    child.stdout.on('data', (d) => output.push(d))
    child.stderr.on('data', (d) => output.push(d))
    let done = false
    const finish = (code, signal) => {
      if (done) return
      done = true
      running = null
      clearTimeout(limit)
      resolve({ file, code: code ?? 1, signal, ms: Date.now() - started, output: Buffer.concat(output).toString() })
    }
    const limit = setTimeout(() => {
      output.push(Buffer.from(`\nstopped after ${FILE_LIMIT_MS / 1000} s\n`))
      stopGroup(child)
      // A helper it started may still hold its output open.
      child.once('exit', () => setTimeout(() => finish(1, 'SIGKILL'), 2000))
    }, FILE_LIMIT_MS)
    child.on('close', finish)
  })
}

const lines = createInterface({ input: process.stdin })
process.stdout.write(RESULT + JSON.stringify({ ready: true }) + '\n')
for await (const file of lines) {
  if (!file) continue
  process.stdout.write(RESULT + JSON.stringify(await runFile(file)) + '\n')
}
await browser.close()
