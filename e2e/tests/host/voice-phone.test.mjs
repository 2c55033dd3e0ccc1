// e2e: run alone (audio levels on both ends need the machine to itself)
// The bundled phone SDK in the real window, on the host's WebRTC peer behind
// the standard globals: the SDK's signalling host resolves to the simulator's
// stand-in, which hands the call's offer to the test, and a Chromium peer
// page answers. A person call from the phone dialog carries audio both ways
// and its keypad digits, as telephone events on the audio.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { repoRoot } from '../../lib/desktop.mjs'
import { waitFor } from '../../lib/wait.mjs'
import { peerPages, startVoiceApp } from './voiceSuite.mjs'

const STORE = `const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;`

let suite
let sim
let app
let speaker
let skip = false
const peers = peerPages()

const page = (script, args = []) => app.session.execute(script, args)
const click = (testId) => page(`document.querySelector('[data-testid="${testId}"]').click()`)
const phoneLog = async () => (await sim.control('GET', '/control/phone')).log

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

// The peer page answers an offer with its fake microphone, and reads the
// telephone events among the frames it receives (each event once, by its
// RTP timestamp).
const ANSWER = async (offer) => {
  const pc = new RTCPeerConnection({ encodedInsertableStreams: true })
  window.pc = pc
  window.digits = []
  pc.ontrack = (e) => {
    const seen = new Set()
    const { readable, writable } = e.receiver.createEncodedStreams()
    const read = new TransformStream({
      transform(frame, out) {
        const meta = frame.getMetadata()
        if (meta.mimeType === 'audio/telephone-event' && !seen.has(meta.rtpTimestamp)) {
          seen.add(meta.rtpTimestamp)
          window.digits.push('0123456789*#ABCD'[new Uint8Array(frame.data)[0]])
        }
        out.enqueue(frame)
      },
    })
    readable.pipeThrough(read).pipeTo(writable)
    const out = new Audio()
    out.srcObject = e.streams[0] ?? new MediaStream([e.track])
    out.play()
  }
  const mic = await navigator.mediaDevices.getUserMedia({ audio: true })
  // with encoded streams asked for, a sender sends only what is piped through its own
  for (const t of mic.getTracks()) {
    const { readable, writable } = pc.addTrack(t, mic).createEncodedStreams()
    readable.pipeTo(writable)
  }
  await pc.setRemoteDescription({ type: 'offer', sdp: offer })
  await pc.setLocalDescription(await pc.createAnswer())
  await new Promise((resolve) => {
    if (pc.iceGatheringState === 'complete') resolve()
    pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve()
    setTimeout(resolve, 3000)
  })
  return pc.localDescription.sdp
}

const heardLevel = () =>
  peer.evaluate(async () => {
    const reports = [...(await window.pc.getStats()).values()]
    return reports.find((r) => r.type === 'inbound-rtp' && r.kind === 'audio')?.audioLevel ?? 0
  })

let peer

// What the page, the signalling and the host's peer show, for a failure's message.
async function explain(error) {
  const state = await page(`const q = (id) => document.querySelector('[data-testid="' + id + '"]')
    return [q('phone-call-state')?.dataset.state, q('phone-call-error')?.textContent, window.__errors, (window.__peers ?? []).map((p) => [p.signalingState, p.connectionState, p.iceConnectionState])]`)
  const dir = path.join(suite.home, 'data')
  const lines = readdirSync(dir, { recursive: true })
    .filter((f) => String(f).endsWith('.log'))
    .flatMap((f) => readFileSync(path.join(dir, String(f)), 'utf8').split('\n'))
    .filter((l) => l.includes('[voice-rtc]'))
  throw new Error(`${error.message}\n${JSON.stringify(state)}\n${JSON.stringify(await phoneLog())}\n${lines.join('\n')}`)
}

before(async () => {
  try {
    suite = await startVoiceApp('vask-voice-phone-', { phone: true })
  } catch (error) {
    if (error.code !== 'EACCES') throw error
    skip = true
    return
  }
  ;({ sim, app, speaker } = suite)
  peer = await peers.open()
})

after(async () => {
  await peers.close()
  await suite?.stop()
})

test('the bundled phone SDK finds WebRTC, and a person call from the phone dialog carries audio both ways, its digits and statistics', async (t) => {
  if (skip) return t.skip('the https port on loopback is refused here')
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="staff-frame"]\')', { timeout: 30000 })
  // the SDK as the page bundles it, on the globals the page installed
  const sdk = readdirSync(path.join(repoRoot, 'dist-desktop', 'assets')).find((f) => /^twilio-.*\.js$/.test(f))
  assert.ok(sdk, 'the bundled SDK chunk')
  const supported = await app.session.executeAsync(
    `const done = arguments[arguments.length - 1]
    import(new URL('assets/' + arguments[0], document.baseURI).href).then((m) => done(m.Device.isSupported), (e) => done(String(e)))`,
    [sdk],
  )
  assert.equal(supported, true)
  // the frame's own device for ringing calls signed in to the stand-in
  await waitFor(async () => (await phoneLog()).some((e) => e.type === 'register'), 'the frame device registered', 30_000)

  // the peers the SDK makes, for their statistics
  await page(`window.__errors = []; addEventListener('error', (e) => __errors.push(String(e.message))); addEventListener('unhandledrejection', (e) => __errors.push(String(e.reason && (e.reason.stack || e.reason))))
    window.__peers = []
    const Engine = RTCPeerConnection
    window.RTCPeerConnection = function (...args) { const pc = new Engine(...args); __peers.push(pc); return pc }
    window.RTCPeerConnection.prototype = Engine.prototype`)
  await page(`${STORE} return pinia._s.get('phoneDialog').openPhone()`)
  await app.session.waitFor('return !!document.querySelector(\'[data-testid="phone-keypad"]\')', { timeout: 20000 })
  await page(`const input = document.querySelector('[data-testid="phone-number"] input'); input.value = arguments[0]; input.dispatchEvent(new Event('input'))`, [
    '07700900123',
  ])
  await app.session.waitFor('return !document.querySelector(\'[data-testid="phone-call"]\').disabled', { timeout: 10000 })
  await click('phone-call')

  const offer = await sim.control('GET', '/control/phone/offers').catch(explain)
  assert.match(offer.sdp, /^v=0/)
  assert.equal(offer.params.To, '+447700900123')
  assert.match(offer.params.call_id, /^call-/)
  await sim.control('POST', `/control/phone/answers/${offer.id}`, { sdp: await peer.evaluate(ANSWER, offer.sdp) })
  await waitFor(async () => {
    const error = await page('const el = document.querySelector(\'[data-testid="phone-call-error"]\'); return el ? el.textContent.trim() : null')
    if (error) throw new Error(`the call failed: ${error}`)
    return page('return document.querySelector(\'[data-testid="phone-call-state"]\').dataset.state === "in_call"')
  }, 'the call in progress', 40_000).catch(explain)

  // both ways: the WAV microphone at the peer, the peer's beep in the speaker file
  await waitFor(async () => (await heardLevel()) > 0.05, 'the microphone heard at the peer', 20_000)
  await waitFor(() => speakerPeak() > 1000, 'the beep in the speaker file', 20_000, 250)

  // the keypad's digits as telephone events on the audio sender, none through the signalling
  for (const [i, key] of ['1', '2', '#'].entries()) {
    await click(`phone-key-${key}`)
    await waitFor(async () => (await peer.evaluate(() => window.digits.length)) > i, `digit ${key} at the peer`, 15_000)
  }
  assert.deepEqual(await peer.evaluate(() => window.digits), ['1', '2', '#'])
  assert.deepEqual((await phoneLog()).filter((e) => e.type === 'dtmf'), [])

  const stats = await app.session.executeAsync(
    `const done = arguments[arguments.length - 1]
    __peers.at(-1).getStats().then((r) => done([...r.values()].filter((s) => s.kind === 'audio' && s.type.endsWith('bound-rtp')).map((s) => [s.type, s.packetsSent ?? s.packetsReceived])), (e) => done(String(e)))`,
    [],
  )
  const of = (type) => stats.find(([t]) => t === type)?.[1] ?? 0
  assert.ok(of('outbound-rtp') > 0 && of('inbound-rtp') > 0, JSON.stringify(stats))

  await click('phone-hangup')
  await waitFor(async () => (await phoneLog()).some((e) => e.type === 'hangup'), 'the hang-up signalled', 15_000)
  await app.session.waitFor('return document.querySelector(\'[data-testid="phone-call-state"]\').dataset.state === "idle"', { timeout: 15000 })
})
