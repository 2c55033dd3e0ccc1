import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

// The host's side of the voice commands, as far as the page can tell.
function voiceHost() {
  let next = 1
  const sent: string[] = []
  const channelIds: number[] = []
  const host = new FakeHost({
    rtc_settings: () => ({ callUrl: 'https://127.0.0.1:18446/voice/calls', iceServers: [] }),
    rtc_peer_create: () => ({ peerId: next++ }),
    rtc_data_channel_create: () => {
      channelIds.push(next)
      return { channelId: next++ }
    },
    rtc_microphone_open: () => ({ trackId: next++ }),
    rtc_peer_add_track: () => null,
    rtc_track_set_enabled: () => null,
    rtc_track_stop: () => null,
    rtc_peer_create_offer: () => ({
      type: 'offer',
      sdp: 'v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:audio0\r\na=candidate:1 1 udp 1 127.0.0.1 5000 typ host\r\n',
    }),
    rtc_peer_set_local_description: () => null,
    rtc_peer_set_remote_description: () => null,
    rtc_data_channel_send: async ({ data }) => {
      // a later send must not overtake an earlier, slower one
      await new Promise((r) => setTimeout(r, data === 'first' ? 20 : 0))
      sent.push(String(data))
      return null
    },
    rtc_data_channel_close: () => null,
    rtc_peer_get_stats: () => ({
      localLevel: 0.25,
      remoteLevel: 0.5,
      packetsSent: 10,
      packetsReceived: 9,
      packetsLost: 1,
      jitter: 0.002,
      roundTripTime: 0.01,
    }),
    rtc_peer_close: () => null,
    rtc_peer_insert_dtmf: () => null,
  }).install()
  return { host, sent, channelIds }
}

const { host, sent, channelIds } = voiceHost()
const rtc = await import('./rtcPeer')
const installed = rtc.installRtcGlobals(globalThis as unknown as Record<string, unknown>)

const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5))
  expect(check()).toBe(true)
}

describe('installing', () => {
  it('puts every standard global and media member where the engine has none', () => {
    const scope: Record<string, unknown> = { navigator: {} }
    expect(rtc.installRtcGlobals(scope)).toEqual([
      'RTCPeerConnection',
      'RTCSessionDescription',
      'RTCIceCandidate',
      'RTCDataChannel',
      'RTCRtpSender',
      'RTCRtpReceiver',
      'RTCRtpTransceiver',
      'RTCDTMFSender',
      'MediaStream',
      'MediaStreamTrack',
      'navigator.mediaDevices',
      'navigator.mediaDevices.getUserMedia',
      'navigator.mediaDevices.enumerateDevices',
      'navigator.mediaDevices.getDisplayMedia',
      'navigator.mediaDevices.getSupportedConstraints',
    ])
    expect(scope.RTCPeerConnection).toBe(rtc.HostPeerConnection)
  })

  it("leaves an engine's own WebRTC and microphone alone", () => {
    class Own {}
    const getUserMedia = () => Promise.resolve()
    const scope: Record<string, unknown> = { RTCPeerConnection: Own, navigator: { mediaDevices: { getUserMedia } } }
    expect(rtc.installRtcGlobals(scope)).toEqual([])
    expect(scope.RTCPeerConnection).toBe(Own)
    expect((scope.navigator as { mediaDevices: { getUserMedia: unknown } }).mediaDevices.getUserMedia).toBe(getUserMedia)
  })

  it('installed here, where the test engine has none', () => {
    expect(installed).toContain('RTCPeerConnection')
    expect(typeof RTCPeerConnection).toBe('function')
  })
})

describe('a call over the host', () => {
  beforeEach(() => {
    host.calls.length = 0
    sent.length = 0
  })

  it('runs offer, answer, channel, track, statistics and close as a browser peer does', async () => {
    const pc = new RTCPeerConnection({ iceServers: [{ urls: 'stun:127.0.0.1:3478' }] })
    const mic = await navigator.mediaDevices.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: false } })
    const [track] = mic.getAudioTracks()
    expect(track.kind).toBe('audio')
    expect(mic.getVideoTracks()).toEqual([])
    expect(host.callsOf('rtc_microphone_open')).toEqual([{ echoCancellation: true, noiseSuppression: false, autoGainControl: true }])

    const sender = pc.addTrack(track, mic)
    expect(pc.getSenders()).toEqual([sender])
    const channel = pc.createDataChannel('oai-events')
    expect(channel.readyState).toBe('connecting')
    // gathering is the host's, before its offer; the page hears of it once the offer is set, as in a browser
    const gathering: string[] = []
    const candidates: unknown[] = []
    pc.onicegatheringstatechange = () => gathering.push(pc.iceGatheringState)
    pc.onicecandidate = (e) => candidates.push(e.candidate && [e.candidate.candidate, e.candidate.sdpMid, e.candidate.sdpMLineIndex])
    const offer = await pc.createOffer()
    expect(offer.type).toBe('offer')
    expect(offer.sdp).toContain('a=candidate')
    expect(gathering).toEqual([])
    await pc.setLocalDescription(offer)
    expect(pc.signalingState).toBe('have-local-offer')
    expect(gathering).toEqual(['gathering', 'complete'])
    expect(candidates).toEqual([['candidate:1 1 udp 1 127.0.0.1 5000 typ host', 'audio0', 0], null])
    await pc.setRemoteDescription({ type: 'answer', sdp: 'v=0\r\n' })
    expect(pc.signalingState).toBe('stable')
    expect(pc.remoteDescription?.type).toBe('answer')
    const [{ peerId }] = host.callsOf('rtc_peer_add_track') as Array<{ peerId: number }>
    expect(host.commandNames().slice(0, 7)).toEqual([
      'rtc_microphone_open',
      'rtc_peer_create',
      'rtc_peer_add_track',
      'rtc_data_channel_create',
      'rtc_peer_create_offer',
      'rtc_peer_set_local_description',
      'rtc_peer_set_remote_description',
    ])
    expect(host.callsOf('rtc_peer_create')).toEqual([{ iceServers: [{ urls: 'stun:127.0.0.1:3478' }] }])

    const states: string[] = []
    pc.addEventListener('connectionstatechange', () => states.push(pc.connectionState))
    host.emit('rtc:connection-state', { peerId, state: 'connecting' })
    host.emit('rtc:connection-state', { peerId, state: 'connected' })
    host.emit('rtc:connection-state', { peerId: peerId + 100, state: 'failed' })
    expect(states).toEqual(['connecting', 'connected'])
    expect(pc.iceConnectionState).toBe('connected')

    let remote: { track: MediaStreamTrack; streams: readonly MediaStream[] } | null = null
    pc.ontrack = (e) => (remote = e)
    host.emit('rtc:track', { peerId, kind: 'audio' })
    expect(remote!.track.kind).toBe('audio')
    // this engine has streams of its own: a media element would take only such a one
    expect(remote!.streams).toHaveLength(1)
    expect(remote!.streams[0]).toBeInstanceOf(MediaStream)

    const realId = channelIds.at(-1)
    const opened: string[] = []
    channel.onopen = () => opened.push(channel.readyState)
    const received: unknown[] = []
    channel.onmessage = (e) => received.push(e.data)
    host.emit('rtc:channel-open', { channelId: realId })
    expect(opened).toEqual(['open'])
    host.emit('rtc:channel-message', { channelId: realId, data: '{"type":"response.done"}' })
    expect(received).toEqual(['{"type":"response.done"}'])
    channel.send('first')
    channel.send('second')
    await until(() => sent.length === 2)
    expect(sent).toEqual(['first', 'second'])

    track.enabled = false
    await until(() => host.callsOf('rtc_track_set_enabled').length === 1)
    expect(host.callsOf('rtc_track_set_enabled')).toEqual([{ trackId: expect.any(Number), enabled: false }])

    const levels: number[] = []
    ;(await pc.getStats()).forEach((r) => {
      if (typeof r.audioLevel === 'number') levels.push(r.audioLevel)
    })
    expect(levels.sort()).toEqual([0.25, 0.5])
    const stats = [...(await pc.getStats()).values()]
    expect(stats.find((r) => r.type === 'inbound-rtp')).toMatchObject({ packetsReceived: 9, packetsLost: 1, jitter: 0.002 })
    expect(stats.find((r) => r.type === 'outbound-rtp')).toMatchObject({ packetsSent: 10 })

    const closed: string[] = []
    channel.onclose = () => closed.push(channel.readyState)
    pc.close()
    expect(pc.connectionState).toBe('closed')
    expect(closed).toEqual(['closed'])
    expect(remote!.track.readyState).toBe('ended')
    await until(() => host.callsOf('rtc_peer_close').length === 1)
    host.emit('rtc:connection-state', { peerId, state: 'connected' })
    expect(pc.connectionState).toBe('closed')
    track.stop()
    expect(track.readyState).toBe('ended')
    await until(() => host.callsOf('rtc_track_stop').length === 1)
  })

  it('lists Opus as its audio codec and takes preferences among what it lists, as a phone SDK sets them', async () => {
    const codecs = RTCRtpReceiver.getCapabilities('audio')!.codecs
    expect(codecs.map((c) => [c.mimeType, c.clockRate])).toEqual([['audio/opus', 48000]])
    expect(RTCRtpSender.getCapabilities('audio')!.codecs).toEqual(codecs)
    expect(RTCRtpReceiver.getCapabilities('video')).toBeNull()
    const pc = new RTCPeerConnection()
    const mic = await navigator.mediaDevices.getUserMedia({ audio: true })
    const sender = pc.addTrack(mic.getAudioTracks()[0], mic)
    const [transceiver] = pc.getTransceivers()
    expect(transceiver.sender).toBe(sender)
    transceiver.setCodecPreferences([...codecs].reverse())
    transceiver.setCodecPreferences([])
    expect(() => transceiver.setCodecPreferences([{ mimeType: 'audio/PCMU', clockRate: 8000 }])).toThrow(
      expect.objectContaining({ name: 'InvalidModificationError' }),
    )
    pc.close()
    mic.getTracks().forEach((t) => t.stop())
  })

  it('sends DTMF through the host once the answer takes telephone events, telling each tone as it plays', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] })
    try {
      const pc = new RTCPeerConnection()
      const mic = await navigator.mediaDevices.getUserMedia({ audio: true })
      const { dtmf } = pc.addTrack(mic.getAudioTracks()[0], mic)
      expect(typeof RTCDTMFSender).toBe('function')
      expect(dtmf).toBeInstanceOf(RTCDTMFSender)
      await pc.setLocalDescription(await pc.createOffer())
      await pc.setRemoteDescription({ type: 'answer', sdp: 'v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n' })
      expect(dtmf!.canInsertDTMF).toBe(false)
      expect(() => dtmf!.insertDTMF('1')).toThrow(expect.objectContaining({ name: 'InvalidStateError' }))

      const pc2 = new RTCPeerConnection()
      const sender = pc2.addTrack(mic.getAudioTracks()[0], mic)
      await pc2.setLocalDescription(await pc2.createOffer())
      await pc2.setRemoteDescription({
        type: 'answer',
        sdp: 'v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\na=rtpmap:101 telephone-event/48000\r\n',
      })
      const sender2 = sender.dtmf!
      expect(sender2.canInsertDTMF).toBe(true)
      expect(() => sender2.insertDTMF('1x')).toThrow(expect.objectContaining({ name: 'InvalidCharacterError' }))
      const tones: string[] = []
      sender2.ontonechange = (e) => tones.push((e as RTCDTMFToneChangeEvent).tone)
      sender2.insertDTMF('1a#', 10, 10_000)
      await vi.waitFor(() => expect(host.callsOf('rtc_peer_insert_dtmf')).toHaveLength(1))
      // durations and gaps are clamped as a browser clamps them
      expect(host.callsOf('rtc_peer_insert_dtmf')[0]).toMatchObject({ tones: '1A#', duration: 40, interToneGap: 6000 })
      expect(tones).toEqual(['1'])
      expect(sender2.toneBuffer).toBe('A#')
      await vi.advanceTimersByTimeAsync(6040 * 3)
      expect(tones).toEqual(['1', 'A', '#', ''])
      pc.close()
      pc2.close()
      mic.getTracks().forEach((t) => t.stop())
    } finally {
      vi.useRealTimers()
    }
  })

  it('refuses what the host cannot do with the standard errors', async () => {
    const pc = new RTCPeerConnection()
    const channel = pc.createDataChannel('x')
    const cases: Array<[string, () => unknown, string]> = [
      ['video', () => navigator.mediaDevices.getUserMedia({ audio: true, video: true }), 'NotSupportedError'],
      ['screen', () => navigator.mediaDevices.getDisplayMedia({ video: true }), 'NotSupportedError'],
      ['answering', () => pc.createAnswer(), 'NotSupportedError'],
      ['remote offer', () => pc.setRemoteDescription({ type: 'offer', sdp: 'v=0' }), 'NotSupportedError'],
      ['trickled candidate', () => pc.addIceCandidate({ candidate: 'candidate:1', sdpMid: '0' }), 'NotSupportedError'],
      ['unordered channel', () => pc.createDataChannel('y', { ordered: false }), 'NotSupportedError'],
      ['send before open', () => channel.send('x'), 'InvalidStateError'],
      ['binary data', () => channel.send(new ArrayBuffer(1) as unknown as string), 'NotSupportedError'],
      ['video transceiver', () => pc.addTransceiver('video'), 'NotSupportedError'],
    ]
    for (const [what, run, name] of cases) {
      let error: unknown
      try {
        await run()
      } catch (e) {
        error = e
      }
      expect(error, what).toBeInstanceOf(DOMException)
      expect((error as DOMException).name, what).toBe(name)
    }
    await expect(pc.addIceCandidate(null)).resolves.toBeUndefined()
    pc.close()
  })

  it("raises the host's failures under their names", async () => {
    host.failing.set('rtc_microphone_open', 'NotFoundError: no microphone')
    const missing = await navigator.mediaDevices.getUserMedia({ audio: true }).catch((e: unknown) => e)
    expect(missing).toBeInstanceOf(DOMException)
    expect(missing).toMatchObject({ name: 'NotFoundError', message: 'no microphone' })
    host.failing.delete('rtc_microphone_open')

    host.failing.set('rtc_peer_create', 'TypeError: invalid ice server')
    const pc = new RTCPeerConnection({ iceServers: [{ urls: 'turn:example.org' }] })
    const offer = await pc.createOffer().catch((e: unknown) => e)
    expect(offer).toBeInstanceOf(TypeError)
    host.failing.delete('rtc_peer_create')

    expect(rtc.hostError('OperationError: peer limit reached (2)')).toMatchObject({
      name: 'OperationError',
      message: 'peer limit reached (2)',
    })
    expect(rtc.hostError('something odd')).toMatchObject({ name: 'OperationError', message: 'something odd' })
  })

  it('stays quiet about a channel or peer the page does not know', () => {
    expect(() => host.emit('rtc:channel-message', { channelId: 9999, data: 'x' })).not.toThrow()
    expect(() => host.emit('rtc:track', { peerId: 9999, kind: 'audio' })).not.toThrow()
  })
})

describe('an engine with a microphone of its own but no peer', () => {
  beforeEach(() => {
    host.calls.length = 0
  })

  const engineTrack = () => {
    const track = {
      kind: 'audio',
      enabled: true,
      readyState: 'live',
      stopped: 0,
      getSettings: () => ({ echoCancellation: true, noiseSuppression: false }),
    }
    return Object.assign(track, { stop: () => void track.stopped++ })
  }

  it("keeps the engine's capture first and asks the host only when the engine finds no device", async () => {
    const cases: Array<[string, () => Promise<unknown>, string]> = [
      ['a device', () => Promise.resolve('engine stream'), 'engine'],
      ['no device', () => Promise.reject(new DOMException('none', 'NotFoundError')), 'host'],
      ['none that fits', () => Promise.reject(new DOMException('none', 'OverconstrainedError')), 'host'],
      ['refused', () => Promise.reject(new DOMException('no', 'NotAllowedError')), 'NotAllowedError'],
    ]
    for (const [what, engine, want] of cases) {
      host.calls.length = 0
      const scope: Record<string, unknown> = { navigator: { mediaDevices: { getUserMedia: engine } } }
      rtc.installRtcGlobals(scope)
      const devices = (scope.navigator as { mediaDevices: { getUserMedia(c: unknown): Promise<unknown> } }).mediaDevices
      const got = await devices.getUserMedia({ audio: true }).then(
        (stream) => (stream === 'engine stream' ? 'engine' : stream instanceof rtc.HostMediaStream ? 'host' : 'other'),
        (e: DOMException) => e.name,
      )
      expect(got, what).toBe(want)
      expect(host.callsOf('rtc_microphone_open').length, what).toBe(want === 'host' ? 1 : 0)
      await expect(devices.getUserMedia({ audio: true, video: true }), what).rejects.toMatchObject({ name: 'NotSupportedError' })
    }
  })

  it("hands the engine's track to the host, which captures in its place", async () => {
    const pc = new rtc.HostPeerConnection()
    const track = engineTrack()
    track.enabled = false
    pc.addTrack(track)
    await until(() => host.callsOf('rtc_peer_add_track').length === 1)
    expect(track.stopped).toBe(1)
    expect(host.callsOf('rtc_microphone_open')).toEqual([{ echoCancellation: true, noiseSuppression: false, autoGainControl: true }])
    const [{ trackId }] = host.callsOf('rtc_peer_add_track') as Array<{ trackId: number }>
    expect(host.callsOf('rtc_track_set_enabled')).toEqual([{ trackId, enabled: false }])
    track.enabled = true
    track.stop()
    await until(() => host.callsOf('rtc_track_stop').length === 1)
    expect(host.callsOf('rtc_track_set_enabled').at(-1)).toEqual({ trackId, enabled: true })
    expect(host.callsOf('rtc_track_stop')).toEqual([{ trackId }])
    expect(track.stopped).toBe(1)
    expect(() => pc.addTrack({ kind: 'video', enabled: true, readyState: 'live', stop() {} })).toThrow(DOMException)
    pc.close()
  })
})
