// The update card of a signed-in program walking a real update from a test
// download host: found by the page's own first check, downloaded with its
// progress shown, then the restart into the new program.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:https'
import { copyFileSync, mkdtempSync, readFileSync, readlinkSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { randomBytes } from 'node:crypto'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { binary, launchDesktop } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { signature, testKey } from '../../lib/minisign.mjs'
import { makeRunCertificates } from '../../../simulator/src/tls.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

// Fixed in the update test build of the program.
const HOST = 'https://127.0.0.1:18443'
const updateTestBinary = path.join(path.dirname(binary), 'vask-desktop-update-test')
// The same test build, one release later: the version the release offers.
const nextBinary = path.join(path.dirname(binary), 'vask-desktop-update-test-next')

let keyring
let sim
let certs
let server
let dir
let installed
let app
let release
let letRestThrough

// Half the artefact at once, the rest when the test lets it through, so the
// card can be seen mid-download.
function serve() {
  server = createServer({ cert: certs.cert, key: certs.key }, (req, res) => {
    if (req.url === '/latest.json') {
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(release.manifest))
    } else if (req.url === '/vask-desktop') {
      const half = Math.floor(release.artefact.length / 2)
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': release.artefact.length })
      res.write(release.artefact.subarray(0, half))
      new Promise((resolve) => (letRestThrough = resolve)).then(() => res.end(release.artefact.subarray(half)))
    } else {
      res.writeHead(404).end()
    }
  })
  return new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(18443, '127.0.0.1', resolve)
  })
}

function newRelease(version) {
  const marker = Buffer.from(`\nvask-update-marker-${randomBytes(8).toString('hex')}\n`)
  const artefact = Buffer.concat([readFileSync(nextBinary), marker])
  return {
    marker,
    artefact,
    manifest: {
      version,
      notes: 'Faster start-up',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { 'linux-x86_64': { url: `${HOST}/vask-desktop`, signature: signature(testKey(), artefact) } },
    },
  }
}

const programPid = () =>
  readdirSync('/proc')
    .filter((p) => /^\d+$/.test(p))
    .find((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`).startsWith(installed)
      } catch {
        return false
      }
    })

const cardText = (testId) =>
  app.session.execute(`const e = document.querySelector('[data-testid="${testId}"]'); return e ? e.textContent.trim() : null`)

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http' })
  certs = await makeRunCertificates()
  release = newRelease('0.5.501')
  await serve()
  dir = mkdtempSync(path.join(tmpdir(), 'vask-update-screen-'))
  installed = path.join(dir, 'vask-desktop')
  copyFileSync(updateTestBinary, installed)
  // The program trusts both test authorities: the workspace's and the download host's.
  const authorities = path.join(dir, 'test-cas.pem')
  writeFileSync(authorities, readFileSync(sim.caPath, 'utf8') + '\n' + readFileSync(certs.caPath, 'utf8'))
  app = await launchDesktop({ binary: installed, trustCa: authorities })
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")')
  await signInSaved(app, sim.workspaces[0], sim.workspaces[0].users[0])
})

after(async () => {
  letRestThrough?.()
  await app?.close()
  await new Promise((r) => (server ? server.close(r) : r()))
  await sim?.stop()
  await keyring?.stop()
  if (dir) rmSync(dir, { recursive: true, force: true })
  if (certs?.ownsDir) rmSync(certs.dir, { recursive: true, force: true })
})

test('the card walks an update from the page’s check to the restart into the new program', async () => {
  await waitFor(async () => (await cardText('update-subtitle')) === 'Version 0.5.501 is ready to install', 'the update card')
  assert.equal(await cardText('update-title'), 'Update available')

  await app.session.execute('document.querySelector("[data-testid=update-now]").click()')
  // The first half arrives in chunks, so the line and the bar are read together.
  const [midway, width] = await waitFor(async () => {
    const [line, bar] = await app.session.execute(`return [document.querySelector('[data-testid="update-subtitle"]')?.textContent.trim() ?? null,
      document.querySelector('[data-testid="update-progress"]')?.style.width ?? null]`)
    const pct = Number(/^Downloading… (\d+)%$/.exec(line ?? '')?.[1])
    return pct > 0 && pct < 100 ? [line, bar] : null
  }, 'the download progress')
  assert.equal(width, `${/(\d+)%/.exec(midway)[1]}%`)
  assert.equal(await cardText('update-title'), 'Installing update…')
  assert.equal(await app.session.execute('return !!document.querySelector("[data-testid=update-dismiss]")'), false)

  const pid = programPid()
  letRestThrough()
  // The install swaps the file under the running program; the page then restarts it into the new one.
  await waitFor(() => readFileSync(installed).includes(release.marker), 'the new program in place', 30000)
  await waitFor(() => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === installed
    } catch {
      return false
    }
  }, 'the same process running the new file', 30000)
})
