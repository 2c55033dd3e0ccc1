// Self-update of the real program from a test download host: check, download
// with progress, the signature checked before anything is replaced, the
// executable swapped in place, and the restart running the new file. The
// downloaded program must itself report the offered, newer version.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:https'
import { copyFileSync, mkdtempSync, readFileSync, readlinkSync, readdirSync, rmSync } from 'node:fs'
import { randomBytes } from 'node:crypto'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { binary, launchDesktop } from '../../lib/desktop.mjs'
import { bridge, listenAll, heard } from '../../lib/page.mjs'
import { signature, testKey } from '../../lib/minisign.mjs'
import { makeRunCertificates } from '../../../simulator/src/tls.mjs'

// Fixed in the update test build of the program.
const HOST = 'https://127.0.0.1:18443'
const updateTestBinary = path.join(path.dirname(binary), 'vask-desktop-update-test')
// The same test build, one release later (0.5.501).
const nextBinary = path.join(path.dirname(binary), 'vask-desktop-update-test-next')
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

let certs
let server
let app
let host
let dir
let installed
let release // what the host serves: { manifest, artefact }

function serve() {
  server = createServer({ cert: certs.cert, key: certs.key }, (req, res) => {
    if (req.url === '/latest.json') {
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(release.manifest))
    } else if (req.url === '/vask-desktop') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': release.artefact.length })
      res.end(release.artefact)
    } else {
      res.writeHead(404).end()
    }
  })
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(18443, '127.0.0.1', resolve)
  })
}

// A release of `program` (by default the next build) with a marker after its
// end, which the ELF loader ignores and the test can find on disk.
function newRelease(version, { tamper = false, program = nextBinary } = {}) {
  const marker = Buffer.from(`\nvask-update-marker-${randomBytes(8).toString('hex')}\n`)
  const artefact = Buffer.concat([readFileSync(program), marker])
  const signed = signature(testKey(), artefact)
  const served = tamper ? Buffer.concat([artefact, Buffer.from('x')]) : artefact
  return {
    marker,
    artefact: served,
    manifest: {
      version,
      notes: 'Faster start-up',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { 'linux-x86_64': { url: `${HOST}/vask-desktop`, signature: signed } },
    },
  }
}

const programPid = () => readdirSync('/proc').filter((p) => /^\d+$/.test(p)).find((pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`).startsWith(installed)
  } catch {
    return false
  }
})

before(async () => {
  certs = await makeRunCertificates()
  await serve()
  dir = mkdtempSync(path.join(tmpdir(), 'vask-update-'))
  // An installed copy the program may replace.
  installed = path.join(dir, 'vask-desktop')
  copyFileSync(updateTestBinary, installed)
  app = await launchDesktop({ binary: installed, trustCa: certs.caPath })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__')
  host = bridge(app.session)
})

after(async () => {
  await app?.close()
  await new Promise((r) => (server ? server.close(r) : r()))
  if (dir) rmSync(dir, { recursive: true, force: true })
  if (certs?.ownsDir) rmSync(certs.dir, { recursive: true, force: true })
})

test('versions at or below the running one are not offered', async () => {
  for (const version of ['0.5.417', '0.5.416', '0.4.999']) {
    release = newRelease(version)
    assert.equal(await host.invoke('plugin:updater|check'), null, version)
  }
})

test('an artefact that does not match its signature is refused and the program is left as it is', async () => {
  release = newRelease('0.5.500', { tamper: true })
  assert.equal((await host.invoke('plugin:updater|check')).version, '0.5.500')
  const refusal = await host.refusal('plugin:updater|download_and_install')
  assert.match(refusal, /signature/i)
  assert.deepEqual(readFileSync(installed), readFileSync(updateTestBinary))
  assert.deepEqual(readdirSync(dir), ['vask-desktop'], 'no download is left behind')
})

test('a validly signed older build offered as a newer version is refused and the program is left as it is', async () => {
  release = newRelease('0.5.500', { program: updateTestBinary })
  assert.equal((await host.invoke('plugin:updater|check')).version, '0.5.500')
  const refusal = await host.refusal('plugin:updater|download_and_install')
  assert.match(refusal, /version 0\.5\.417, which is not newer than 0\.5\.417/)
  assert.deepEqual(readFileSync(installed), readFileSync(updateTestBinary))
  assert.deepEqual(readdirSync(dir), ['vask-desktop'], 'no download is left behind')
})

test('a newer build offered under another version is refused', async () => {
  release = newRelease('0.5.600')
  assert.equal((await host.invoke('plugin:updater|check')).version, '0.5.600')
  assert.match(await host.refusal('plugin:updater|download_and_install'), /version 0\.5\.501, not the offered 0\.5\.600/)
  assert.deepEqual(readFileSync(installed), readFileSync(updateTestBinary))
  assert.deepEqual(readdirSync(dir), ['vask-desktop'], 'no download is left behind')
})

test('a good update installs with progress, and the restart runs the new program', async () => {
  release = newRelease('0.5.501')
  const found = await host.invoke('plugin:updater|check')
  assert.deepEqual(found, { version: '0.5.501', body: 'Faster start-up', date: '2026-12-01T10:00:00Z' })
  await listenAll(app.session, ['updater://progress'])
  assert.equal(await host.invoke('plugin:updater|download_and_install'), null)

  const events = (await heard(app.session)).map(([, payload]) => payload)
  assert.deepEqual(events[0], { event: 'Started', data: { contentLength: release.artefact.length } })
  assert.deepEqual(events.at(-1), { event: 'Finished' })
  const received = events.filter((e) => e.event === 'Progress').reduce((sum, e) => sum + e.data.chunkLength, 0)
  assert.equal(received, release.artefact.length)
  assert.ok(readFileSync(installed).includes(release.marker), 'the new program is in place')
  assert.ok(readFileSync(installed).length === release.artefact.length)

  const pid = programPid()
  assert.match(readlinkSync(`/proc/${pid}/exe`), / \(deleted\)$/, 'still running the old file')
  await host.invoke('plugin:process|restart').catch(() => {}) // the page goes with the old process
  for (let i = 0; i < 100 && readlinkSync(`/proc/${pid}/exe`) !== installed; i++) await sleep(100)
  assert.equal(readlinkSync(`/proc/${pid}/exe`), installed, 'the same process now runs the new file')
})
