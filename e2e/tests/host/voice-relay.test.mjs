// e2e: run alone (audio levels on both ends need the machine to itself)
// Live voice in the real window against a Chromium peer page: the voice
// service hands the host's offer to the test, and the peer page answers with
// its fake microphone's beep. What each end hears is read from the other.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { waitFor } from '../../lib/wait.mjs'
import { openChat, peerPages, startVoiceApp } from './voiceSuite.mjs'

let suite
let sim
let app
let speaker
let peer
const peers = peerPages()

const page = (script, args = []) => app.session.execute(script, args)
const text = (testId) => page(`const el = document.querySelector('[data-testid="${testId}"]'); return el ? el.textContent.trim() : null`)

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
  suite = await startVoiceApp('vask-voice-relay-')
  ;({ sim, app, speaker } = suite)
  await openChat(app)
  peer = await peers.open()
})

after(async () => {
  await peers.close()
  await suite?.stop()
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
