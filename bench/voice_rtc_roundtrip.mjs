// The host's WebRTC peer against Chromium's own, same peer page, same run.
// A Chromium peer page answers each client and sends 60 clicks; a client
// plays what it hears back to its sender (the voice test build with
// VASK_TEST_MIC=loop, against a Chromium page that sends its received track
// back), and the peer times each click's return. Then the data-channel echo,
// and the CPU each client's processes use over a 60 s call.
// Run: xvfb-run -a dbus-run-session -- node bench/voice_rtc_roundtrip.mjs
import { readFileSync, readdirSync } from 'node:fs'
import { createServer } from 'node:http'
import path from 'node:path'
import { createRequire } from 'node:module'
import { launchDesktop, repoRoot } from '../e2e/lib/desktop.mjs'
import { CHROMIUM_ARGS, CHROMIUM_PATH } from '../e2e/lib/chromium.mjs'

const { chromium } = createRequire(new URL('../e2e/package.json', import.meta.url))('playwright-core')

const CLICKS = Number(process.env.CLICKS ?? 60)
const ECHOES = Number(process.env.ECHOES ?? 500)
const CALL_SECONDS = Number(process.env.CALL_SECONDS ?? 60)
const MEDIA_ARGS = ['--allow-loopback-in-peer-connection', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required']

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// CPU time (user + system, in seconds) of the processes chosen.
function cpuOf(pids) {
  let ticks = 0
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
      ticks += Number(fields[11]) + Number(fields[12])
    } catch {}
  }
  return ticks / 100
}

function processTable() {
  const table = new Map()
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      table.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {}
  }
  return table
}

function treeOf(root) {
  const table = processTable()
  const ours = new Set([root])
  for (let grew = true; grew; ) {
    grew = false
    for (const [pid, ppid] of table)
      if (!ours.has(pid) && ours.has(ppid)) {
        ours.add(pid)
        grew = true
      }
  }
  return [...ours]
}

// The desktop's processes are the ones started with its home.
function processesWithHome(home) {
  return readdirSync('/proc')
    .filter((pid) => /^\d+$/.test(pid) && Number(pid) !== process.pid)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)
      } catch {
        return false
      }
    })
    .map(Number)
}

// The peer page: answers an offer, sends its clicks through WebAudio and
// hears them come back in an audio worklet, timed on the audio clock.
const PEER_SETUP = async () => {
  const ctx = new AudioContext({ sampleRate: 48000 })
  await ctx.resume()
  const detector = `registerProcessor('detector', class extends AudioWorkletProcessor {
    constructor() { super(); this.armed = false; this.port.onmessage = () => (this.armed = true) }
    process(inputs) {
      const input = inputs[0][0]
      if (this.armed && input) for (let i = 0; i < input.length; i++) if (Math.abs(input[i]) > 0.05) {
        this.armed = false
        this.port.postMessage(currentTime + i / sampleRate)
        break
      }
      return true
    }
  })`
  await ctx.audioWorklet.addModule(URL.createObjectURL(new Blob([detector], { type: 'application/javascript' })))
  const tone = ctx.createOscillator()
  tone.frequency.value = 1000
  const gate = ctx.createGain()
  gate.gain.value = 0
  const out = ctx.createMediaStreamDestination()
  tone.connect(gate).connect(out)
  tone.start()
  window.peer = { ctx, gate, out, pcs: [] }
}

const PEER_ANSWER = async (offer) => {
  const { ctx, out } = window.peer
  const pc = new RTCPeerConnection()
  const entry = { pc, channel: null, heard: null }
  window.peer.pcs.push(entry)
  pc.ondatachannel = (e) => (entry.channel = e.channel)
  pc.ontrack = (e) => {
    const stream = e.streams[0] ?? new MediaStream([e.track])
    // the engine decodes remote audio only while something plays it
    const sink = new Audio()
    sink.muted = true
    sink.srcObject = stream
    sink.play()
    const node = new AudioWorkletNode(ctx, 'detector')
    ctx.createMediaStreamSource(stream).connect(node)
    entry.heard = node
  }
  out.stream.getTracks().forEach((t) => pc.addTrack(t, out.stream))
  await pc.setRemoteDescription({ type: 'offer', sdp: offer })
  await pc.setLocalDescription(await pc.createAnswer())
  await new Promise((resolve) => {
    if (pc.iceGatheringState === 'complete') resolve()
    pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve()
    setTimeout(resolve, 3000)
  })
  return pc.localDescription.sdp
}

// Clicks on the last answered call: 20 ms of tone, then waits for it back.
const PEER_CLICKS = async (clicks) => {
  const { ctx, gate } = window.peer
  const entry = window.peer.pcs.at(-1)
  const times = []
  for (let i = 0; i < clicks; i++) {
    const back = new Promise((resolve) => {
      entry.heard.port.onmessage = (e) => resolve(e.data)
      setTimeout(() => resolve(null), 1500)
    })
    entry.heard.port.postMessage('arm')
    const at = ctx.currentTime + 0.05
    gate.gain.setValueAtTime(1, at)
    gate.gain.setValueAtTime(0, at + 0.02)
    const heard = await back
    if (heard !== null) times.push((heard - at) * 1000)
    // the click and its echo die away before the next
    await new Promise((r) => setTimeout(r, 400))
  }
  return times
}

const PEER_ECHOES = async (count) => {
  const channel = window.peer.pcs.at(-1).channel
  const times = []
  for (let i = 0; i < count; i++) {
    const t0 = performance.now()
    await new Promise((resolve) => {
      channel.onmessage = resolve
      channel.send(String(i))
    })
    times.push(performance.now() - t0)
  }
  return times
}

// A client, in whichever page: offers its microphone (or, for Chromium,
// a transceiver it fills with what it receives) and echoes its channel.
const CLIENT_OFFER = async (loopBack) => {
  const pc = new RTCPeerConnection()
  window.client = pc
  if (loopBack) {
    const transceiver = pc.addTransceiver('audio', { direction: 'sendrecv' })
    pc.ontrack = (e) => {
      // played (muted), or the engine never decodes it
      const sink = new Audio()
      sink.muted = true
      sink.srcObject = new MediaStream([e.track])
      sink.play()
      transceiver.sender.replaceTrack(e.track)
    }
  } else {
    const mic = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } })
    mic.getTracks().forEach((t) => pc.addTrack(t, mic))
  }
  const channel = pc.createDataChannel('echo')
  channel.onmessage = (e) => channel.send(e.data)
  window.clientChannel = channel
  const offer = await pc.createOffer()
  await pc.setLocalDescription(offer)
  if (loopBack)
    await new Promise((resolve) => {
      if (pc.iceGatheringState === 'complete') resolve()
      pc.onicegatheringstatechange = () => pc.iceGatheringState === 'complete' && resolve()
      setTimeout(resolve, 3000)
    })
  return loopBack ? pc.localDescription.sdp : offer.sdp
}

const stats = (list) => {
  const sorted = [...list].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))]
  return { n: sorted.length, p50: at(0.5), p95: at(0.95) }
}

const blank = createServer((req, res) => res.writeHead(200, { 'content-type': 'text/html' }).end('<!doctype html><title>peer</title>'))
await new Promise((resolve) => blank.listen(0, '127.0.0.1', resolve))
const origin = `http://127.0.0.1:${blank.address().port}/`

const peerBrowser = await chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] })
const clientServer = await chromium.launchServer({ executablePath: CHROMIUM_PATH, headless: true, args: [...CHROMIUM_ARGS, ...MEDIA_ARGS] })
const clientBrowser = await chromium.connect(clientServer.wsEndpoint())
const app = await launchDesktop({ binary: path.join(repoRoot, 'build', 'vask-desktop-voice-test'), env: { VASK_TEST_MIC: 'loop' } })

// One call: offer from the client, answer from the peer, clicks, echoes, then held to the full minute.
async function measure(name, client, cpu) {
  const started = Date.now()
  const cpu0 = cpu()
  const offer = await client.offer()
  const answer = await peer.evaluate(PEER_ANSWER, offer)
  await client.answer(answer)
  await client.waitOpen()
  await sleep(1000)
  const clicks = stats(await peer.evaluate(PEER_CLICKS, CLICKS))
  const echoes = stats(await peer.evaluate(PEER_ECHOES, ECHOES))
  await sleep(Math.max(0, CALL_SECONDS * 1000 - (Date.now() - started)))
  const seconds = (Date.now() - started) / 1000
  const used = cpu() - cpu0
  await client.close()
  console.log(
    `${name.padEnd(16)} clicks back ${clicks.n}/${CLICKS}: p50 ${clicks.p50?.toFixed(1)} ms, p95 ${clicks.p95?.toFixed(1)} ms; ` +
      `channel echo p50 ${echoes.p50.toFixed(2)} ms; CPU ${((used / seconds) * 100).toFixed(1)} % over ${seconds.toFixed(0)} s`,
  )
  return { clicks, echoes, cpu: used / seconds }
}

let peer
try {
  await app.session.waitFor('return !!window.__VASK_BRIDGE__ && typeof RTCPeerConnection === "function"', { timeout: 20000 })
  peer = await peerBrowser.newPage()
  await peer.goto(origin)
  await peer.evaluate(PEER_SETUP)

  const desktopPids = () => processesWithHome(app.home)
  const bridge = await measure(
    'host peer',
    {
      offer: () =>
        app.session.executeAsync(`const done = arguments[0]; (${CLIENT_OFFER.toString()})(false).then(done, (e) => done('failed ' + e))`, []),
      answer: (sdp) => app.session.execute('return window.client.setRemoteDescription({ type: "answer", sdp: arguments[0] }).then(() => true)', [sdp]),
      waitOpen: () => app.session.waitFor('return window.clientChannel.readyState === "open"', { timeout: 30000 }),
      close: () => app.session.execute('window.client.getSenders().forEach((s) => s.track && s.track.stop()); window.client.close()'),
    },
    () => cpuOf(desktopPids()),
  )

  const clientPage = await clientBrowser.newPage()
  await clientPage.goto(origin)
  const clientRoot = clientServer.process().pid
  const own = await measure(
    'Chromium peer',
    {
      offer: () => clientPage.evaluate(CLIENT_OFFER, true),
      answer: (sdp) => clientPage.evaluate((sdp) => window.client.setRemoteDescription({ type: 'answer', sdp }), sdp),
      waitOpen: () => clientPage.waitForFunction(() => window.clientChannel.readyState === 'open', null, { timeout: 30000 }),
      close: () => clientPage.evaluate(() => window.client.close()),
    },
    () => cpuOf(treeOf(clientRoot)),
  )

  const ratio = (a, b) => (a && b ? (a / b).toFixed(2) : 'n/a')
  console.log(`click return median: ${ratio(bridge.clicks.p50, own.clicks.p50)}x Chromium's (target at most 1.25x)`)
  console.log(`click return p95: ${ratio(bridge.clicks.p95, own.clicks.p95)}x Chromium's`)
  console.log(`channel echo p50: ${ratio(bridge.echoes.p50, own.echoes.p50)}x Chromium's (target at most 2x)`)
  console.log(`CPU over the call: ${ratio(bridge.cpu, own.cpu)}x Chromium's (target at most 1.5x)`)
} finally {
  await app.close()
  await clientBrowser.close()
  await clientServer.close()
  await peerBrowser.close()
  blank.close()
}
