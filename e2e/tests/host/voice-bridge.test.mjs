// e2e: run alone (its audio checks need the machine to itself: under a full parallel run the live call can miss its packet deadline)
// Live voice in the real window on the host's own WebRTC peer: the voice test
// build calls the simulator's voice service on loopback with a WAV file as its
// microphone, and the call runs as in a browser, through the standard globals
// alone. Ending it, or reloading the page mid-call, leaves no peer behind and
// the microphone free. A Chromium peer page answers a call made with the
// standard globals alone.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs'
import path from 'node:path'
import { waitFor } from '../../lib/wait.mjs'
import { openChat as openChatOf, peerPages, startVoiceApp } from './voiceSuite.mjs'

let suite
let sim
let app
let home
let speaker
const peers = peerPages()

const page = (script, args = []) => app.session.execute(script, args)
const text = (testId) => page(`const el = document.querySelector('[data-testid="${testId}"]'); return el ? el.textContent.trim() : null`)
const voiceLog = async () => (await sim.control('GET', '/control/voice')).service
const events = async (type) => (await voiceLog()).events.map((e) => e.event).filter((e) => e.type === type)

// The host's own answer to whether peers or microphone tracks were left: both
// limits are two, so two fresh ones each fit only when none is left over.
async function nothingLeft() {
  return page(`
    const invoke = (cmd, args) => window.__VASK_BRIDGE__.invoke(cmd, args)
    const peers = [], tracks = []
    try {
      for (let i = 0; i < 2; i++) peers.push((await invoke('rtc_peer_create', { iceServers: [] })).peerId)
      const off = { echoCancellation: false, noiseSuppression: false, autoGainControl: false }
      for (let i = 0; i < 2; i++) tracks.push((await invoke('rtc_microphone_open', off)).trackId)
      return 'free'
    } catch (e) {
      return String(e)
    } finally {
      for (const peerId of peers) await invoke('rtc_peer_close', { peerId })
      for (const trackId of tracks) await invoke('rtc_track_stop', { trackId })
    }`)
}

// The host's own account of the call, for a failure's message.
function voiceLines() {
  const dir = path.join(home, 'data')
  const files = readdirSync(dir, { recursive: true }).filter((f) => String(f).endsWith('.log'))
  return files
    .flatMap((f) => readFileSync(path.join(dir, String(f)), 'utf8').split('\n'))
    .filter((l) => l.includes('[voice-rtc]'))
    .join('\n')
}

const openChat = () => openChatOf(app)

async function startCall() {
  await page('document.querySelector(\'[data-testid="voice-start"]\').click()')
  const seen = new Set()
  await waitFor(async () => {
    const status = await text('voice-status')
    if (status) seen.add(status)
    const notice = await text('voice-notice')
    if (notice) throw new Error(`the call failed: ${notice}\n${voiceLines()}`)
    return status === 'Listening…'
  }, 'the call listening', 40_000)
  return seen
}

before(async () => {
  suite = await startVoiceApp('vask-voice-')
  ;({ sim, app, home, speaker } = suite)
  await openChat()
})

after(async () => {
  await peers.close()
  await suite?.stop()
})

test('a call connects on the host peer, sends the prior turns and the microphone, relays a tool call, and End leaves nothing behind', async () => {
  // the engine has no WebRTC of its own: these are the host's
  assert.deepEqual(await page('return [typeof RTCPeerConnection, typeof navigator.mediaDevices.getUserMedia]'), ['function', 'function'])
  const seen = await startCall()
  assert.ok(seen.has('Connecting…'), [...seen].join(', '))
  const [call] = (await voiceLog()).calls
  assert.equal(call.authorized, true)
  assert.equal(call.content_type, 'application/sdp')

  const items = await waitFor(async () => ((await events('conversation.item.create')).length >= 12 ? events('conversation.item.create') : null), '12 turns')
  assert.equal(items.length, 12)
  for (const { item } of items) assert.equal(item.content[0].type, item.role === 'user' ? 'input_text' : 'output_text')

  // the WAV microphone's audio reaches the service
  await waitFor(async () => ((await voiceLog()).peers[0]?.rtp_packets ?? 0) > 50, 'audio packets at the service', 20_000)

  await sim.control('POST', '/control/voice/play', { script: 'toolCall' })
  const output = await waitFor(
    async () => (await events('conversation.item.create')).find((e) => e.item.type === 'function_call_output'),
    'the tool output',
    20_000,
  )
  assert.equal(output.item.call_id, 'c1')

  await page('document.querySelector(\'[data-testid="voice-end"]\').click()')
  await app.session.waitFor('return !document.querySelector(\'[data-testid="voice-overlay"]\')', { timeout: 15000 })
  await waitFor(async () => (await nothingLeft()) === 'free', 'no peer and no microphone left', 15_000)
  // playback went to the speaker file (the simulator's answerer sends no audio)
  await waitFor(() => existsSync(speaker) && statSync(speaker).size > 44, 'the speaker file written')
})

test('a reload mid-call leaves no peer and the microphone free', async () => {
  await startCall()
  const packets = () => voiceLog().then((log) => log.peers.at(-1)?.rtp_packets ?? 0)
  await waitFor(async () => (await packets()) > 20, 'audio flowing').catch(async (e) => {
    throw new Error(`${e.message}\n${JSON.stringify((await voiceLog()).peers)}\n${voiceLines()}`)
  })
  await page('window.__old = true; location.reload()')
  await app.session.waitFor('return !window.__old && !!window.__VASK_BRIDGE__ && !!document.querySelector("#app *")', { timeout: 30000 })
  // the old call's sending stops with the page: two reads apart stay the same
  let last = -1
  await waitFor(async () => {
    const now = await packets()
    const still = now === last
    last = now
    return still
  }, 'the old call silent', 15_000, 400)
  assert.equal(await nothingLeft(), 'free')
})

// The peer page answers an offer with its microphone and keeps what arrives on channels.
const ANSWER = async (offer) => {
  const pc = new RTCPeerConnection()
  window.pc = pc
  window.got = []
  pc.ondatachannel = (e) => {
    window.channel = e.channel
    e.channel.onmessage = (m) => window.got.push(m.data)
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

test('a call through the standard globals alone carries 1,000 ordered messages each way and one of 64 KiB, with statistics both ways', async () => {
  // the page after the reload above has settled
  await openChat()
  const peer = await peers.open()
  try {
    const offer = await app.session.executeAsync(`const done = arguments[arguments.length - 1]
      try { window.t = { pc: new RTCPeerConnection(), got: [] } } catch (e) { done('failed ' + e); return }
      navigator.mediaDevices.getUserMedia({ audio: true }).then(async (mic) => {
        mic.getTracks().forEach((track) => t.pc.addTrack(track, mic))
        t.channel = t.pc.createDataChannel('bulk')
        t.channel.onmessage = (e) => t.got.push(e.data)
        const offer = await t.pc.createOffer()
        await t.pc.setLocalDescription(offer)
        done(offer.sdp)
      }).catch((e) => done('failed ' + e.name + ' ' + e.message))`, [])
    assert.match(offer, /^v=0/)
    const answer = await peer.evaluate(ANSWER, offer)
    await page('return t.pc.setRemoteDescription({ type: "answer", sdp: arguments[0] }).then(() => true)', [answer])
    await app.session.waitFor('return t.channel.readyState === "open"', { timeout: 30000 })
    await waitFor(() => peer.evaluate(() => window.channel?.readyState === 'open'), 'the peer channel open')

    const big = 'x'.repeat(64 * 1024)
    await page('for (let i = 0; i < 1000; i++) t.channel.send(String(i)); t.channel.send(arguments[0])', [big])
    await peer.evaluate((big) => {
      for (let i = 0; i < 1000; i++) window.channel.send(String(i))
      window.channel.send(big)
    }, big)
    const want = [...Array.from({ length: 1000 }, (_, i) => String(i)), big]
    await waitFor(() => peer.evaluate(() => window.got.length >= 1001), 'the messages at the peer', 60_000)
    assert.deepEqual(await peer.evaluate(() => window.got), want)
    await app.session.waitFor('return t.got.length >= 1001', { timeout: 60000 })
    assert.equal(await page('return t.got.map(String).join(",") === arguments[0]', [want.join(',')]), true)

    const stats = await page('return t.pc.getStats().then((r) => [...r.values()].filter((s) => s.type.endsWith("bound-rtp")).map((s) => [s.type, s.packetsSent ?? s.packetsReceived]))')
    const of = (type) => stats.find(([t]) => t === type)?.[1] ?? 0
    assert.ok(of('outbound-rtp') > 0 && of('inbound-rtp') > 0, JSON.stringify(stats))
  } finally {
    await page('window.t?.pc.close(); window.t?.pc.getSenders().forEach((s) => s.track?.stop())').catch(() => {})
    await peer.close()
  }
})
