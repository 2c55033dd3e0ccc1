// e2e: run alone (audio levels on both ends need the machine to itself)
// Live voice in the real window against a Chromium peer page: the voice
// service hands the host's offer to the test, and the peer page answers with
// its fake microphone's beep. What each end hears is read from the other.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { createServer } from 'node:http'
import { chromium } from 'playwright-core'
import { launchDesktop, repoRoot } from '../../lib/desktop.mjs'
import { startKeyring } from '../../lib/keyring.mjs'
import { registerHandlers } from '../../lib/desktop_handlers.mjs'
import { signInSaved } from '../../lib/saved_workspace.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../../lib/chromium.mjs'
import { startSimulator } from '../../../simulator/src/index.mjs'

// where the voice test build calls
const VOICE_PORT = 18446

let keyring
let sim
let app
let home
let speaker
let browser
let blank
let peer

const page = (script, args = []) => app.session.execute(script, args)
const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`
const text = (testId) => page(`const el = document.querySelector('[data-testid="${testId}"]'); return el ? el.textContent.trim() : null`)

// One second of a 440 Hz tone, 48 kHz mono 16-bit.
function toneWav(file) {
  const rate = 48000
  const data = Buffer.alloc(rate * 2)
  for (let i = 0; i < rate; i++) data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 9000), i * 2)
  const header = Buffer.alloc(44)
  header.write('RIFF', 0)
  header.writeUInt32LE(36 + data.length, 4)
  header.write('WAVEfmt ', 8)
  header.writeUInt32LE(16, 16)
  header.writeUInt16LE(1, 20)
  header.writeUInt16LE(1, 22)
  header.writeUInt32LE(rate, 24)
  header.writeUInt32LE(rate * 2, 28)
  header.writeUInt16LE(2, 32)
  header.writeUInt16LE(16, 34)
  header.write('data', 36)
  header.writeUInt32LE(data.length, 40)
  writeFileSync(file, Buffer.concat([header, data]))
}

// The loudest sample written to the speaker file so far (16-bit PCM after the header).
function speakerPeak() {
  let bytes
  try {
    bytes = readFileSync(speaker)
  } catch {
    return 0
  }
  let peak = 0
  for (let i = 44; i + 1 < bytes.length; i += 2) peak = Math.max(peak, Math.abs(bytes.readInt16LE(i)))
  return peak
}

// The peer page answers an offer with its fake microphone and keeps the channel.
const ANSWER = async (offer) => {
  const pc = new RTCPeerConnection()
  window.pc = pc
  pc.ondatachannel = (e) => (window.channel = e.channel)
  // the engine decodes remote audio only while something plays it
  pc.ontrack = (e) => {
    const out = new Audio()
    out.srcObject = e.streams[0] ?? new MediaStream([e.track])
    out.play()
  }
  const mic = await navigator.mediaDevices.getUserMedia({ audio: true })
  mic.getTracks().forEach((t) => pc.addTrack(t, mic))
  await pc.setRemoteDescription({ type: 'offer', sdp: offer })
  await pc.setLocalDescription(await pc.createAnswer())
  await new Promise((resolve) => {
    if (pc.iceGatheringState === 'complete') resolve()
    pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve()
    setTimeout(resolve, 3000)
  })
  return pc.localDescription.sdp
}

// What the peer page hears of the host's microphone now.
const heardLevel = () =>
  peer.evaluate(async () => {
    const reports = [...(await window.pc.getStats()).values()]
    return reports.find((r) => r.type === 'inbound-rtp' && r.kind === 'audio')?.audioLevel ?? 0
  })

const orbScale = () => page(`const el = document.querySelector('[data-testid="voice-orb"]'); return el ? Number((el.style.transform.match(/scale\\(([\\d.]+)\\)/) || [])[1] || 0) : 0`)

before(async () => {
  keyring = await startKeyring()
  sim = await startSimulator({ wsScheme: 'http', voicePort: VOICE_PORT })
  const acme = sim.workspaces[0]
  const grace = acme.users.find((u) => u.email === 'grace@acme.test')
  home = mkdtempSync(path.join(tmpdir(), 'vask-voice-relay-'))
  const mic = path.join(home, 'mic.wav')
  speaker = path.join(home, 'speaker.wav')
  toneWav(mic)
  writeFileSync(path.join(home, 'browser.json'), JSON.stringify({ ca: sim.caPath }))
  const dirs = { data: path.join(home, 'data'), config: path.join(home, 'config') }
  app = await launchDesktop({
    home,
    trustCa: sim.caPath,
    binary: path.join(repoRoot, 'build', 'vask-desktop-voice-test'),
    env: { XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config, VASK_TEST_MIC: mic, VASK_TEST_SPEAKER: speaker },
  })
  registerHandlers(app, dirs)
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 20000 })
  await signInSaved(app, acme, grace)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\') && !document.querySelector(\'[data-testid="start-overlay"]\')', { timeout: 30000 })
  await page(`${STORE} const layout = pinia._s.get('frameLayout'); layout.setToggle('chat', true); layout.resize('chat', 'lg', 600); layout.resize('chat', 'md', 600); layout.resize('chat', 'xl', 600)`)
  await page(`${STORE} pinia._s.get('agent').selectAgent(301)`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="voice-start"]\') && !document.querySelector(\'[data-testid="chat-waking"]\')', { timeout: 20000 })

  browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: [...CHROMIUM_ARGS, '--allow-loopback-in-peer-connection', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream', '--autoplay-policy=no-user-gesture-required'],
  })
  blank = createServer((req, res) => res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>peer</title>'))
  await new Promise((resolve) => blank.listen(0, '127.0.0.1', resolve))
  peer = await browser.newPage()
  await peer.goto(`http://127.0.0.1:${blank.address().port}/`)
})

after(async () => {
  await browser?.close()
  blank?.close()
  await app?.close()
  await sim?.stop()
  await keyring?.stop()
  if (home) rmSync(home, { recursive: true, force: true })
})

test('through a relayed answer the peer hears the microphone and silence while muted, and its beep moves the orb and reaches the speaker', async () => {
  await sim.control('PUT', '/control/voice', { answerer: 'relay' })
  await page('document.querySelector(\'[data-testid="voice-start"]\').click()')
  const offer = await sim.control('GET', '/control/voice/offers')
  assert.match(offer.sdp, /^v=0/)
  const answer = await peer.evaluate(ANSWER, offer.sdp)
  await sim.control('POST', `/control/voice/answers/${offer.id}`, { sdp: answer })
  await waitFor(async () => {
    const notice = await text('voice-notice')
    if (notice) throw new Error(`the call failed: ${notice}`)
    return (await text('voice-status')) === 'Listening…'
  }, 'the call listening', 40_000)
  await waitFor(() => peer.evaluate(() => window.channel?.readyState === 'open'), 'the events channel at the peer')

  // the WAV tone is well above silence at the peer
  await waitFor(async () => (await heardLevel()) > 0.05, 'the microphone heard at the peer', 20_000).catch(async (e) => {
    const inbound = await peer.evaluate(async () => [...(await window.pc.getStats()).values()].filter((r) => r.type === 'inbound-rtp'))
    throw new Error(`${e.message}: ${JSON.stringify(inbound)}`)
  })

  await page('document.querySelector(\'[data-testid="voice-mute"]\').click()')
  assert.equal(await page('return document.querySelector(\'[data-testid="voice-mute"]\').dataset.muted'), 'true')
  // muted sends silence: the level falls and stays down over several reads
  let quiet = 0
  await waitFor(async () => {
    quiet = (await heardLevel()) < 0.01 ? quiet + 1 : 0
    return quiet >= 5
  }, 'silence at the peer while muted', 20_000, 200)

  // with the microphone silent, only the peer's beep can move the orb
  await waitFor(async () => (await orbScale()) > 1.02, 'the orb moved by the peer', 20_000, 50)
  await waitFor(() => speakerPeak() > 1000, 'the beep in the speaker file', 20_000, 250)

  await page('document.querySelector(\'[data-testid="voice-end"]\').click()')
  await app.session.waitFor('return !document.querySelector(\'[data-testid="voice-overlay"]\')', { timeout: 15000 })
})
