// The standard WebRTC globals, audio only, on the host's own peers for an
// engine that has none. The host captures the microphone and plays remote
// audio itself; the page sees descriptions, channels, levels and states.
// What the host cannot do (video, screen capture, trickled candidates,
// answering, unordered channels) is refused with the standard errors.
import { invoke, isDesktop, listen, nativeErrorMessage } from './native'

type PeerId = number
type ChannelId = number
type Handler = ((event: Event) => void) | null

/** The host's "<Name>: <text>" failure as the error a browser would raise. */
export function hostError(error: unknown): Error {
  const text = nativeErrorMessage(error)
  const match = /^([A-Za-z]+Error): ([\s\S]*)$/.exec(text)
  if (!match) return new DOMException(text, 'OperationError')
  if (match[1] === 'TypeError') return new TypeError(match[2])
  return new DOMException(match[2], match[1])
}

const notSupported = (what: string) => new DOMException(`${what} is not supported`, 'NotSupportedError')

async function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return await invoke<T>(cmd, args)
  } catch (error) {
    throw hostError(error)
  }
}

let uid = 0
const newId = (prefix: string) => `${prefix}-${Date.now().toString(36)}-${(++uid).toString(36)}`

type Listener = ((event: Event) => void) | { handleEvent(event: Event): void }

/**
 * Event listeners of our own, with each `on<name>` handler run before them, as
 * in a browser; engines differ in whether an EventTarget subclass does that.
 */
class Emitter {
  private readonly listeners = new Map<string, Array<{ listener: Listener; once: boolean }>>()

  addEventListener(type: string, listener: Listener | null, options?: boolean | { once?: boolean }): void {
    if (!listener) return
    const list = this.listeners.get(type) ?? []
    if (list.some((l) => l.listener === listener)) return
    list.push({ listener, once: typeof options === 'object' && options.once === true })
    this.listeners.set(type, list)
  }

  removeEventListener(type: string, listener: Listener | null): void {
    const list = this.listeners.get(type)
    if (list)
      this.listeners.set(
        type,
        list.filter((l) => l.listener !== listener),
      )
  }

  dispatchEvent(event: Event): boolean {
    const handler = (this as unknown as Record<string, Handler>)[`on${event.type}`]
    const run = (fn: () => void) => {
      try {
        fn()
      } catch (error) {
        console.error(error)
      }
    }
    if (typeof handler === 'function') run(() => handler.call(this, event))
    for (const entry of [...(this.listeners.get(event.type) ?? [])]) {
      if (entry.once) this.removeEventListener(event.type, entry.listener)
      const l = entry.listener
      run(() => (typeof l === 'function' ? l.call(this, event) : l.handleEvent(event)))
    }
    return !event.defaultPrevented
  }

  fire(name: string, extra: Record<string, unknown> = {}): void {
    this.dispatchEvent(Object.assign(new Event(name), extra))
  }
}

// ---- tracks and streams ---------------------------------------------------------------

export class HostMediaStreamTrack extends Emitter {
  readonly kind = 'audio'
  readonly id = newId('track')
  readonly label: string
  readonly contentHint = ''
  muted = false
  readyState: 'live' | 'ended' = 'live'
  onended: Handler = null
  onmute: Handler = null
  onunmute: Handler = null
  private on = true

  constructor(
    /** The host's track, for the microphone; none for remote audio, which the host plays. */
    readonly hostTrackId: number | null,
    private readonly settings: Record<string, unknown> = {},
  ) {
    super()
    this.label = hostTrackId === null ? 'remote audio' : 'Default'
  }

  get enabled(): boolean {
    return this.on
  }

  set enabled(value: boolean) {
    const next = Boolean(value)
    if (next === this.on) return
    this.on = next
    if (this.hostTrackId === null || this.readyState === 'ended') return
    call('rtc_track_set_enabled', { trackId: this.hostTrackId, enabled: next }).catch((e) => console.warn('[voice-rtc]', e))
  }

  stop(): void {
    if (this.readyState === 'ended') return
    this.readyState = 'ended'
    if (this.hostTrackId !== null) call('rtc_track_stop', { trackId: this.hostTrackId }).catch(() => {})
  }

  /** The peer closed: the track ends without a call of its own. */
  end(): void {
    if (this.readyState === 'ended') return
    this.readyState = 'ended'
    this.fire('ended')
  }

  getSettings(): Record<string, unknown> {
    return { deviceId: 'default', groupId: '', sampleRate: 48000, channelCount: 1, ...this.settings }
  }

  getConstraints(): Record<string, unknown> {
    return { ...this.settings }
  }

  getCapabilities(): Record<string, unknown> {
    return { deviceId: 'default', channelCount: { min: 1, max: 1 }, sampleRate: { min: 48000, max: 48000 } }
  }

  applyConstraints(): Promise<void> {
    return Promise.reject(notSupported('changing constraints'))
  }

  clone(): never {
    throw notSupported('cloning a track')
  }
}

export class HostMediaStream extends Emitter {
  readonly id = newId('stream')
  onaddtrack: Handler = null
  onremovetrack: Handler = null
  private readonly tracks: HostMediaStreamTrack[]

  constructor(tracks: Iterable<HostMediaStreamTrack> | HostMediaStream = []) {
    super()
    this.tracks = tracks instanceof HostMediaStream ? tracks.getTracks() : [...tracks]
    for (const track of this.tracks) if (!(track instanceof HostMediaStreamTrack)) throw notSupported('a track of another kind')
  }

  get active(): boolean {
    return this.tracks.some((t) => t.readyState === 'live')
  }

  getTracks(): HostMediaStreamTrack[] {
    return [...this.tracks]
  }

  getAudioTracks(): HostMediaStreamTrack[] {
    return [...this.tracks]
  }

  getVideoTracks(): HostMediaStreamTrack[] {
    return []
  }

  getTrackById(id: string): HostMediaStreamTrack | null {
    return this.tracks.find((t) => t.id === id) ?? null
  }

  addTrack(track: HostMediaStreamTrack): void {
    if (!(track instanceof HostMediaStreamTrack)) throw notSupported('a track of another kind')
    if (!this.tracks.includes(track)) this.tracks.push(track)
  }

  removeTrack(track: HostMediaStreamTrack): void {
    const at = this.tracks.indexOf(track)
    if (at >= 0) this.tracks.splice(at, 1)
  }

  clone(): never {
    throw notSupported('cloning a stream')
  }
}

// ---- descriptions and candidates ------------------------------------------------------

export class HostSessionDescription {
  readonly type: RTCSdpType
  readonly sdp: string
  constructor(init: { type: RTCSdpType; sdp?: string }) {
    this.type = init.type
    this.sdp = init.sdp ?? ''
  }
  toJSON() {
    return { type: this.type, sdp: this.sdp }
  }
}

export class HostIceCandidate {
  readonly candidate: string
  readonly sdpMid: string | null
  readonly sdpMLineIndex: number | null
  readonly usernameFragment: string | null
  constructor(init: { candidate?: string; sdpMid?: string | null; sdpMLineIndex?: number | null; usernameFragment?: string | null } = {}) {
    if (init.sdpMid == null && init.sdpMLineIndex == null) throw new TypeError('sdpMid and sdpMLineIndex are both null')
    this.candidate = init.candidate ?? ''
    this.sdpMid = init.sdpMid ?? null
    this.sdpMLineIndex = init.sdpMLineIndex ?? null
    this.usernameFragment = init.usernameFragment ?? null
  }
  toJSON() {
    return { candidate: this.candidate, sdpMid: this.sdpMid, sdpMLineIndex: this.sdpMLineIndex, usernameFragment: this.usernameFragment }
  }
}

/** The candidates of a description, each with its media section. */
export function candidatesOf(sdp: string): HostIceCandidate[] {
  const found: HostIceCandidate[] = []
  let index = -1
  let mid: string | null = null
  for (const line of sdp.split(/\r?\n/)) {
    if (line.startsWith('m=')) {
      index += 1
      mid = null
    } else if (line.startsWith('a=mid:')) mid = line.slice(6)
    else if (line.startsWith('a=candidate:') && index >= 0)
      found.push(new HostIceCandidate({ candidate: line.slice(2), sdpMid: mid ?? String(index), sdpMLineIndex: index }))
  }
  return found
}

let engineStream: (new () => unknown) | null = null

// ---- the host's events ----------------------------------------------------------------

const peers = new Map<PeerId, HostPeerConnection>()
const channels = new Map<ChannelId, HostDataChannel>()
let wiring: Promise<void> | null = null

interface StatePayload {
  peerId: PeerId
  state: RTCPeerConnectionState
}

function wire(): Promise<void> {
  wiring ??= Promise.all([
    listen<StatePayload>('rtc:connection-state', (e) => peers.get(e.payload.peerId)?.hostState(e.payload.state)),
    listen<{ peerId: PeerId }>('rtc:track', (e) => peers.get(e.payload.peerId)?.hostTrack()),
    listen<{ channelId: ChannelId }>('rtc:channel-open', (e) => channels.get(e.payload.channelId)?.hostOpen()),
    listen<{ channelId: ChannelId; data: string }>('rtc:channel-message', (e) =>
      channels.get(e.payload.channelId)?.hostMessage(e.payload.data),
    ),
    listen<{ channelId: ChannelId }>('rtc:channel-close', (e) => channels.get(e.payload.channelId)?.hostClose()),
  ]).then(() => undefined)
  return wiring
}

// ---- data channels --------------------------------------------------------------------

export class HostDataChannel extends Emitter {
  readonly ordered = true
  readonly maxPacketLifeTime = null
  readonly maxRetransmits = null
  readonly protocol = ''
  readonly negotiated = false
  readonly id: number | null = null
  binaryType: BinaryType = 'arraybuffer'
  bufferedAmount = 0
  bufferedAmountLowThreshold = 0
  readyState: RTCDataChannelState = 'connecting'
  onopen: Handler = null
  onmessage: Handler = null
  onclose: Handler = null
  onclosing: Handler = null
  onerror: Handler = null
  onbufferedamountlow: Handler = null
  private channelId: ChannelId | null = null
  // Sends go one after another: the host's tasks would not keep their order.
  private sending: Promise<void> = Promise.resolve()

  constructor(readonly label: string) {
    super()
  }

  /** The host has made the channel. */
  bind(id: ChannelId): void {
    this.channelId = id
    channels.set(id, this)
  }

  send(data: unknown): void {
    if (typeof data !== 'string') throw notSupported('binary channel data')
    if (this.readyState !== 'open' || this.channelId === null) throw new DOMException('channel not open', 'InvalidStateError')
    const channelId = this.channelId
    this.bufferedAmount += data.length
    this.sending = this.sending.then(() =>
      call('rtc_data_channel_send', { channelId, data }).then(
        () => {
          this.bufferedAmount = Math.max(0, this.bufferedAmount - data.length)
        },
        (error: unknown) => {
          this.bufferedAmount = Math.max(0, this.bufferedAmount - data.length)
          if (this.readyState === 'open') this.fire('error', { error })
        },
      ),
    )
  }

  close(): void {
    if (this.readyState === 'closing' || this.readyState === 'closed') return
    this.readyState = 'closing'
    const channelId = this.channelId
    if (channelId === null) return void this.hostClose()
    void this.sending.then(() => call('rtc_data_channel_close', { channelId }).catch(() => this.hostClose()))
  }

  hostOpen(): void {
    if (this.readyState !== 'connecting') return
    this.readyState = 'open'
    this.fire('open')
  }

  hostMessage(data: string): void {
    if (this.readyState !== 'open') return
    this.dispatchEvent(new MessageEvent('message', { data }))
  }

  hostClose(): void {
    if (this.readyState === 'closed') return
    this.readyState = 'closed'
    if (this.channelId !== null) channels.delete(this.channelId)
    this.fire('close')
  }
}

// ---- the peer -------------------------------------------------------------------------

const ICE_STATE: Record<RTCPeerConnectionState, RTCIceConnectionState> = {
  new: 'new',
  connecting: 'checking',
  connected: 'connected',
  disconnected: 'disconnected',
  failed: 'failed',
  closed: 'closed',
}

interface HostStats {
  localLevel: number
  remoteLevel: number
  packetsSent: number
  packetsReceived: number
  packetsLost: number
  jitter: number
  roundTripTime: number
}

/** A microphone track of the engine's own capture. */
interface EngineTrack {
  kind: string
  enabled: boolean
  readyState: string
  stop(): void
  getSettings?(): Record<string, unknown>
}

const adopted = new Set<EngineTrack>()

function isEngineMicrophone(track: unknown): track is EngineTrack {
  if (track instanceof HostMediaStreamTrack || typeof track !== 'object' || track === null) return false
  const t = track as Partial<EngineTrack>
  return t.kind === 'audio' && typeof t.stop === 'function' && t.readyState === 'live'
}

/**
 * The engine's microphone track handed to the host's peer: the engine lets
 * the device go and the host captures in its place with the same filters;
 * the track's `enabled` and `stop` from then on reach the host's track.
 */
async function adoptEngineTrack(track: EngineTrack): Promise<number> {
  const settings = track.getSettings?.() ?? {}
  const processing = {
    echoCancellation: settings.echoCancellation !== false,
    noiseSuppression: settings.noiseSuppression !== false,
    autoGainControl: settings.autoGainControl !== false,
  }
  // held, so the engine keeps what is set on the track below
  adopted.add(track)
  const engineStop = track.stop.bind(track)
  let on = track.enabled
  engineStop()
  const opened = call<{ trackId: number }>('rtc_microphone_open', processing).then((r) => r.trackId)
  Object.defineProperty(track, 'enabled', {
    configurable: true,
    get: () => on,
    set: (value: boolean) => {
      on = Boolean(value)
      opened.then((trackId) => call('rtc_track_set_enabled', { trackId, enabled: on })).catch((e) => console.warn('[voice-rtc]', e))
    },
  })
  Object.defineProperty(track, 'stop', {
    configurable: true,
    value: () => {
      adopted.delete(track)
      opened.then((trackId) => call('rtc_track_stop', { trackId })).catch(() => {})
    },
  })
  const trackId = await opened
  if (!on) await call('rtc_track_set_enabled', { trackId, enabled: false })
  return trackId
}

/** The one codec the host sends and takes: Opus, 48 kHz, in-band FEC. */
const AUDIO_CAPABILITIES = {
  codecs: [{ mimeType: 'audio/opus', clockRate: 48000, channels: 2, sdpFmtpLine: 'minptime=10;useinbandfec=1' }],
  headerExtensions: [],
}

function capabilities(kind: string) {
  return kind === 'audio' ? structuredClone(AUDIO_CAPABILITIES) : null
}

type CodecCapability = { mimeType: string; clockRate: number; channels?: number; sdpFmtpLine?: string }

const sameCodec = (a: CodecCapability, b: CodecCapability) =>
  a.mimeType.toLowerCase() === b.mimeType.toLowerCase() && a.clockRate === b.clockRate

const TONES = /^[0-9A-D#*,]*$/
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, Math.round(value)))

/**
 * The audio sender's DTMF: the host sends the tones as telephone events once
 * the answer takes them; the tone changes are told on the page's own clock.
 */
export class HostDTMFSender extends Emitter {
  ontonechange: Handler = null
  toneBuffer = ''
  private timer: ReturnType<typeof setTimeout> | null = null

  constructor(
    private readonly peer: HostPeerConnection,
    private readonly sender: HostRtpSender,
  ) {
    super()
  }

  get canInsertDTMF(): boolean {
    return this.sender.track?.readyState === 'live' && this.peer.takesTelephoneEvents()
  }

  insertDTMF(tones: string, duration = 100, interToneGap = 70): void {
    if (this.sender.track?.readyState !== 'live') throw new DOMException('the track has ended', 'InvalidStateError')
    if (!this.peer.takesTelephoneEvents()) throw new DOMException('the remote takes no telephone events', 'InvalidStateError')
    const wanted = String(tones).toUpperCase()
    if (!TONES.test(wanted)) throw new DOMException('a tone that cannot be sent', 'InvalidCharacterError')
    const length = clamp(Number(duration) || 100, 40, 6000)
    const gap = clamp(Number(interToneGap) || 70, 30, 6000)
    this.toneBuffer = wanted
    this.peer.sendTones(wanted, length, gap).catch((e) => console.warn('[voice-rtc]', e))
    if (this.timer === null && wanted !== '') this.next(length, gap)
  }

  private next(length: number, gap: number): void {
    if (this.toneBuffer === '') {
      this.timer = null
      this.fire('tonechange', { tone: '' })
      return
    }
    const tone = this.toneBuffer[0]
    this.toneBuffer = this.toneBuffer.slice(1)
    this.fire('tonechange', { tone })
    this.timer = setTimeout(() => this.next(length, gap), tone === ',' ? 2000 : length + gap)
  }
}

export class HostRtpSender {
  static getCapabilities = capabilities
  readonly transport = null
  readonly dtmf: HostDTMFSender
  constructor(
    public track: HostMediaStreamTrack | EngineTrack | null,
    private readonly peer: HostPeerConnection,
  ) {
    this.dtmf = new HostDTMFSender(peer, this)
  }
  getParameters() {
    return { transactionId: '', encodings: [{ active: true }], codecs: [], headerExtensions: [], rtcp: { cname: '', reducedSize: true } }
  }
  setParameters(): Promise<void> {
    return Promise.resolve()
  }
  replaceTrack(track: HostMediaStreamTrack | EngineTrack | null): Promise<void> {
    if (track === this.track) return Promise.resolve()
    return Promise.reject(notSupported('replacing a track'))
  }
  getStats(): Promise<Map<string, Record<string, unknown>>> {
    return this.peer.getStats()
  }
}

export class HostRtpReceiver {
  static getCapabilities = capabilities
  readonly transport = null
  constructor(
    readonly track: HostMediaStreamTrack,
    private readonly peer: HostPeerConnection,
  ) {}
  getParameters() {
    return { codecs: [], headerExtensions: [], rtcp: { cname: '', reducedSize: true } }
  }
  getContributingSources() {
    return []
  }
  getSynchronizationSources() {
    return []
  }
  getStats(): Promise<Map<string, Record<string, unknown>>> {
    return this.peer.getStats()
  }
}

/** The one audio transceiver a sender makes; the host offers Opus whatever the order. */
export class HostRtpTransceiver {
  readonly mid = null
  readonly direction = 'sendrecv'
  readonly currentDirection = null
  constructor(
    readonly sender: HostRtpSender,
    readonly receiver: HostRtpReceiver | null,
  ) {}
  setCodecPreferences(codecs: CodecCapability[]): void {
    const known = AUDIO_CAPABILITIES.codecs
    for (const codec of codecs ?? []) {
      if (!known.some((k) => sameCodec(k, codec))) throw new DOMException(`${codec.mimeType} is not supported`, 'InvalidModificationError')
    }
  }
  stop(): void {
    this.sender.track?.stop()
  }
}

export class HostPeerConnection extends Emitter {
  connectionState: RTCPeerConnectionState = 'new'
  iceConnectionState: RTCIceConnectionState = 'new'
  iceGatheringState: RTCIceGatheringState = 'new'
  signalingState: RTCSignalingState = 'stable'
  localDescription: HostSessionDescription | null = null
  remoteDescription: HostSessionDescription | null = null
  readonly canTrickleIceCandidates = false
  onconnectionstatechange: Handler = null
  oniceconnectionstatechange: Handler = null
  onicegatheringstatechange: Handler = null
  onsignalingstatechange: Handler = null
  onicecandidate: Handler = null
  onicecandidateerror: Handler = null
  onnegotiationneeded: Handler = null
  ontrack: Handler = null
  ondatachannel: Handler = null
  private readonly senders: HostRtpSender[] = []
  private readonly channelList: HostDataChannel[] = []
  private remoteTrack: HostMediaStreamTrack | null = null
  private receiver: HostRtpReceiver | null = null
  private peerId: PeerId | null = null
  private readonly iceServers: Array<{ urls: string | string[] }>
  // Operations run in call order, each after the peer exists.
  private chain: Promise<unknown>

  constructor(configuration: { iceServers?: Array<{ urls: string | string[] }> } = {}) {
    super()
    this.iceServers = (configuration.iceServers ?? []).map((s) => ({ urls: s.urls }))
    this.chain = wire()
      .then(() => call<{ peerId: PeerId }>('rtc_peer_create', { iceServers: this.iceServers }))
      .then(({ peerId }) => {
        this.peerId = peerId
        if (this.signalingState === 'closed') return call('rtc_peer_close', { peerId })
        peers.set(peerId, this)
      })
    this.chain.catch(() => {})
  }

  getConfiguration() {
    return { iceServers: this.iceServers, bundlePolicy: 'max-bundle', iceTransportPolicy: 'all', rtcpMuxPolicy: 'require' }
  }

  private enqueue<T>(work: (peerId: PeerId) => Promise<T>): Promise<T> {
    const run = this.chain.then(() => {
      if (this.signalingState === 'closed' || this.peerId === null) throw new DOMException('the peer is closed', 'InvalidStateError')
      return work(this.peerId)
    })
    this.chain = run.catch(() => {})
    return run
  }

  addTrack(track: HostMediaStreamTrack | EngineTrack, ..._streams: unknown[]): HostRtpSender {
    if (this.signalingState === 'closed') throw new DOMException('the peer is closed', 'InvalidStateError')
    let trackId: Promise<number>
    if (track instanceof HostMediaStreamTrack && track.hostTrackId !== null) trackId = Promise.resolve(track.hostTrackId)
    else if (isEngineMicrophone(track)) trackId = Promise.resolve().then(() => adoptEngineTrack(track))
    else throw notSupported('a track not from the microphone')
    const sender = new HostRtpSender(track, this)
    this.senders.push(sender)
    this.enqueue(async (peerId) => call('rtc_peer_add_track', { peerId, trackId: await trackId })).catch((e) =>
      console.warn('[voice-rtc]', e),
    )
    return sender
  }

  removeTrack(sender: HostRtpSender): void {
    if (!this.senders.includes(sender)) return
    sender.track?.stop()
    sender.track = null
  }

  addTransceiver(kind: string | HostMediaStreamTrack): never {
    if (kind !== 'audio') throw notSupported('a transceiver of this kind')
    throw notSupported('adding a transceiver')
  }

  getSenders(): HostRtpSender[] {
    return [...this.senders]
  }

  getReceivers(): HostRtpReceiver[] {
    if (!this.remoteTrack) return []
    this.receiver ??= new HostRtpReceiver(this.remoteTrack, this)
    return [this.receiver]
  }

  getTransceivers(): HostRtpTransceiver[] {
    return this.senders.map((sender, i) => new HostRtpTransceiver(sender, this.getReceivers()[i] ?? null))
  }

  createDataChannel(label: string, init: RTCDataChannelInit = {}): HostDataChannel {
    if (this.signalingState === 'closed') throw new DOMException('the peer is closed', 'InvalidStateError')
    if (init.negotiated || init.ordered === false || init.maxRetransmits != null || init.maxPacketLifeTime != null)
      throw notSupported('an unordered or negotiated channel')
    const channel = new HostDataChannel(String(label))
    this.channelList.push(channel)
    this.enqueue((peerId) => call<{ channelId: ChannelId }>('rtc_data_channel_create', { peerId, label: channel.label })).then(
      ({ channelId }) => channel.bind(channelId),
      (error: unknown) => {
        channel.fire('error', { error })
        channel.hostClose()
      },
    )
    return channel
  }

  createOffer(): Promise<RTCSessionDescriptionInit> {
    // the host waits for gathering: the offer carries its candidates
    return this.enqueue((peerId) => call<{ type: 'offer'; sdp: string }>('rtc_peer_create_offer', { peerId })).then((offer) => ({
      type: offer.type,
      sdp: offer.sdp,
    }))
  }

  createAnswer(): Promise<RTCSessionDescriptionInit> {
    return Promise.reject(notSupported('answering an offer'))
  }

  setLocalDescription(description?: { type?: RTCSdpType; sdp?: string }): Promise<void> {
    return this.enqueue(async (peerId) => {
      const type = description?.type ?? 'offer'
      const sdp = description?.sdp ?? ''
      await call('rtc_peer_set_local_description', { peerId, type, sdp })
      this.localDescription = new HostSessionDescription({ type, sdp })
      this.setSignaling('have-local-offer')
      // Gathering happened on the host; the page hears of it as a browser
      // tells it, each of the description's candidates, then the end.
      this.setGathering('gathering')
      for (const candidate of candidatesOf(sdp)) this.fire('icecandidate', { candidate })
      this.setGathering('complete')
      this.fire('icecandidate', { candidate: null })
    })
  }

  setRemoteDescription(description: { type: RTCSdpType; sdp?: string }): Promise<void> {
    return this.enqueue(async (peerId) => {
      if (description.type !== 'answer') throw notSupported('a remote offer')
      const sdp = description.sdp ?? ''
      await call('rtc_peer_set_remote_description', { peerId, type: 'answer', sdp })
      this.remoteDescription = new HostSessionDescription({ type: 'answer', sdp })
      this.setSignaling('stable')
    })
  }

  get currentLocalDescription() {
    return this.localDescription
  }

  get currentRemoteDescription() {
    return this.remoteDescription
  }

  get pendingLocalDescription() {
    return null
  }

  get pendingRemoteDescription() {
    return null
  }

  addIceCandidate(candidate?: { candidate?: string } | null): Promise<void> {
    // the end of candidates is all a peer that never trickles can take
    if (!candidate || !candidate.candidate) return Promise.resolve()
    return Promise.reject(notSupported('a trickled candidate'))
  }

  restartIce(): void {}

  /** Whether the answer takes telephone events at the host's clock rate. */
  takesTelephoneEvents(): boolean {
    return this.signalingState !== 'closed' && /^a=rtpmap:\d+ telephone-event\/48000/im.test(this.remoteDescription?.sdp ?? '')
  }

  sendTones(tones: string, duration: number, interToneGap: number): Promise<unknown> {
    return this.enqueue((peerId) => call('rtc_peer_insert_dtmf', { peerId, tones, duration, interToneGap }))
  }

  getStats(): Promise<Map<string, Record<string, unknown>>> {
    return this.enqueue((peerId) => call<HostStats>('rtc_peer_get_stats', { peerId })).then((s) => {
      const timestamp = performance.now()
      const report = new Map<string, Record<string, unknown>>()
      const add = (entry: Record<string, unknown>) => report.set(String(entry.id), { timestamp, kind: 'audio', ...entry })
      add({ id: 'media-source-audio', type: 'media-source', audioLevel: s.localLevel })
      add({ id: 'outbound-rtp-audio', type: 'outbound-rtp', packetsSent: s.packetsSent, mediaSourceId: 'media-source-audio' })
      add({
        id: 'inbound-rtp-audio',
        type: 'inbound-rtp',
        audioLevel: s.remoteLevel,
        packetsReceived: s.packetsReceived,
        packetsLost: s.packetsLost,
        jitter: s.jitter,
      })
      add({ id: 'remote-inbound-rtp-audio', type: 'remote-inbound-rtp', roundTripTime: s.roundTripTime, packetsLost: s.packetsLost })
      return report
    })
  }

  close(): void {
    if (this.signalingState === 'closed') return
    this.setSignaling('closed')
    this.connectionState = 'closed'
    this.iceConnectionState = 'closed'
    this.remoteTrack?.end()
    for (const channel of this.channelList) if (channel.readyState !== 'closed') channel.hostClose()
    void this.chain.then(() => {
      if (this.peerId === null) return
      peers.delete(this.peerId)
      return call('rtc_peer_close', { peerId: this.peerId }).catch(() => {})
    })
  }

  hostState(state: RTCPeerConnectionState): void {
    if (this.signalingState === 'closed' || state === this.connectionState) return
    this.connectionState = state
    const ice = ICE_STATE[state] ?? 'new'
    if (ice !== this.iceConnectionState) {
      this.iceConnectionState = ice
      this.fire('iceconnectionstatechange')
    }
    this.fire('connectionstatechange')
  }

  hostTrack(): void {
    if (this.signalingState === 'closed' || this.remoteTrack) return
    const track = new HostMediaStreamTrack(null)
    this.remoteTrack = track
    // an engine with streams of its own takes only those as a media element's
    // source; the host plays the audio either way
    const stream = engineStream ? new engineStream() : new HostMediaStream([track])
    const receiver = this.getReceivers()[0]
    this.fire('track', { track, streams: [stream], receiver, transceiver: this.getTransceivers()[0] ?? null })
  }

  private setSignaling(state: RTCSignalingState): void {
    if (state === this.signalingState) return
    this.signalingState = state
    if (state !== 'closed') this.fire('signalingstatechange')
  }

  private setGathering(state: RTCIceGatheringState): void {
    if (state === this.iceGatheringState) return
    this.iceGatheringState = state
    this.fire('icegatheringstatechange')
  }
}

// ---- the microphone -------------------------------------------------------------------

type AudioConstraints = boolean | Record<string, unknown> | undefined

function wanted(constraints: AudioConstraints, name: string): boolean {
  if (typeof constraints !== 'object' || constraints === null) return true
  const value = constraints[name]
  if (typeof value === 'boolean') return value
  if (typeof value === 'object' && value !== null) {
    const v = value as Record<string, unknown>
    if (typeof v.exact === 'boolean') return v.exact
    if (typeof v.ideal === 'boolean') return v.ideal
  }
  return true
}

export async function getUserMedia(constraints: { audio?: AudioConstraints; video?: unknown } = {}): Promise<HostMediaStream> {
  if (constraints.video) throw notSupported('video capture')
  if (!constraints.audio) throw new TypeError('audio must be asked for')
  const processing = {
    echoCancellation: wanted(constraints.audio, 'echoCancellation'),
    noiseSuppression: wanted(constraints.audio, 'noiseSuppression'),
    autoGainControl: wanted(constraints.audio, 'autoGainControl'),
  }
  const { trackId } = await call<{ trackId: number }>('rtc_microphone_open', processing)
  return new HostMediaStream([new HostMediaStreamTrack(trackId, processing)])
}

export async function enumerateDevices() {
  const device = (kind: string) => ({
    deviceId: 'default',
    groupId: 'default',
    kind,
    label: '',
    toJSON: () => ({ deviceId: 'default', kind }),
  })
  return [device('audioinput'), device('audiooutput')]
}

// ---- installing ----------------------------------------------------------------------

/** The call address and STUN servers the host was built with. */
export function hostVoiceSettings(): Promise<{ callUrl: string; iceServers: string[] }> {
  return call('rtc_settings')
}

/**
 * Puts the globals where `scope` lacks them and answers which it installed.
 * An engine's own members are never replaced.
 */
export function installRtcGlobals(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): string[] {
  const installed: string[] = []
  const put = (name: string, value: unknown) => {
    if (scope[name] !== undefined) return
    Object.defineProperty(scope, name, { value, configurable: true, writable: true })
    installed.push(name)
  }
  const hasOwnPeer = typeof scope.RTCPeerConnection === 'function'
  if (!hasOwnPeer && typeof scope.MediaStream === 'function') engineStream = scope.MediaStream as new () => unknown
  if (!hasOwnPeer) {
    put('RTCPeerConnection', HostPeerConnection)
    put('RTCSessionDescription', HostSessionDescription)
    put('RTCIceCandidate', HostIceCandidate)
    put('RTCDataChannel', HostDataChannel)
    put('RTCRtpSender', HostRtpSender)
    put('RTCRtpReceiver', HostRtpReceiver)
    put('RTCRtpTransceiver', HostRtpTransceiver)
    put('RTCDTMFSender', HostDTMFSender)
    put('MediaStream', HostMediaStream)
    put('MediaStreamTrack', HostMediaStreamTrack)
  }
  const nav = scope.navigator as Record<string, unknown> | undefined
  // an engine with a peer of its own keeps its own microphone too
  if (nav && !hasOwnPeer) {
    let devices = nav.mediaDevices as Record<string, unknown> | undefined
    if (!devices) {
      devices = new Emitter() as unknown as Record<string, unknown>
      Object.defineProperty(nav, 'mediaDevices', { value: devices, configurable: true })
      installed.push('navigator.mediaDevices')
    }
    const member = (name: string, value: unknown) => {
      if (typeof devices![name] === 'function') return
      Object.defineProperty(devices, name, { value, configurable: true, writable: true })
      installed.push(`navigator.mediaDevices.${name}`)
    }
    // Wrapped where the engine defines it: an engine may drop what is set on
    // its object's wrapper once the page holds no reference to it.
    let owner: object | null = devices
    while (owner && !Object.prototype.hasOwnProperty.call(owner, 'getUserMedia')) owner = Object.getPrototypeOf(owner)
    const engineCapture = owner ? (owner as Record<string, unknown>).getUserMedia : undefined
    if (owner && typeof engineCapture === 'function') {
      // The engine's own capture stays first (recording needs its streams);
      // the host's is asked only where the engine finds no device at all.
      Object.defineProperty(owner, 'getUserMedia', {
        configurable: true,
        writable: true,
        value: async function (this: unknown, constraints: Parameters<typeof getUserMedia>[0] = {}) {
          if (constraints.video) throw notSupported('video capture')
          try {
            return await (engineCapture as (c: unknown) => Promise<unknown>).call(this, constraints)
          } catch (error) {
            // no device fits: the engine says so either way
            const name = (error as { name?: string })?.name
            if (name !== 'NotFoundError' && name !== 'OverconstrainedError') throw error
            return getUserMedia(constraints)
          }
        },
      })
      installed.push('navigator.mediaDevices.getUserMedia (after the engine)')
    }
    member('getUserMedia', getUserMedia)
    member('enumerateDevices', enumerateDevices)
    member('getDisplayMedia', () => Promise.reject(notSupported('screen capture')))
    member('getSupportedConstraints', () => ({ echoCancellation: true, noiseSuppression: true, autoGainControl: true, deviceId: true }))
  }
  return installed
}

/** In the desktop window only; a browser keeps its own WebRTC. */
export function installInDesktop(): string[] {
  return isDesktop ? installRtcGlobals() : []
}
