// Dictation: which microphone to open, how to record, and what to tell the
// user when it fails. The browser's facilities come in as arguments so the
// choices can be followed without a device.

export const RECORDING_FORMATS = ['audio/webm;codecs=opus', 'audio/webm', 'audio/ogg;codecs=opus', 'audio/mp4', 'audio/mpeg']
export const MIN_RECORDING_SECONDS = 0.2

export function pickRecordingFormat(isSupported: (type: string) => boolean): string | null {
  for (const type of RECORDING_FORMATS) {
    try {
      if (isSupported(type)) return type
    } catch {
      // a recorder that cannot answer supports nothing we ask for
    }
  }
  return null
}

/** The upload's extension for the recorder's type (WebKitGTK records "audio/mp4"). */
export function recordingExtension(type: string | null | undefined): string {
  const t = (type ?? '').toLowerCase()
  if (t.startsWith('audio/mp4')) return 'm4a'
  if (t.startsWith('audio/mpeg')) return 'mp3'
  if (t.includes('ogg')) return 'ogg'
  return 'webm'
}

export type MicErrorKey =
  | 'chat.micErrorNotSupported'
  | 'chat.micErrorBlocked'
  | 'chat.micErrorOsBlocked'
  | 'chat.micErrorNoDevice'
  | 'chat.micErrorBusy'
  | 'chat.micErrorGeneric'

export interface MicProblem {
  key: MicErrorKey
  /** macOS users also need the system setting. */
  macHint: boolean
  message?: string
}

const REFUSALS = new Set(['NotAllowedError', 'PermissionDeniedError', 'SecurityError'])

const nameOf = (error: unknown) => (error && typeof error === 'object' && 'name' in error ? String(error.name) : '')

function noDevice(mac: boolean): MicProblem {
  return mac ? { key: 'chat.micErrorOsBlocked', macHint: true } : { key: 'chat.micErrorNoDevice', macHint: false }
}

export function micProblemOf(error: unknown, mac: boolean): MicProblem {
  const name = nameOf(error)
  if (REFUSALS.has(name)) return { key: 'chat.micErrorBlocked', macHint: mac }
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return noDevice(mac)
  if (name === 'NotReadableError' || name === 'AbortError') return { key: 'chat.micErrorBusy', macHint: false }
  const message = error instanceof Error ? error.message : String(error ?? '')
  return { key: 'chat.micErrorGeneric', macHint: false, message }
}

export interface MediaAccess {
  permissionState(): Promise<string | null>
  audioInputs(): Promise<Array<{ deviceId: string }>>
  open(constraints: MediaStreamConstraints): Promise<MediaStream>
}

/** The microphone, tried four ways; a refusal ends the trying. */
export async function openMicrophone(media: MediaAccess, mac: boolean): Promise<{ stream: MediaStream } | { problem: MicProblem }> {
  let state: string | null = null
  try {
    state = await media.permissionState()
  } catch {
    // not every engine can be asked; the attempt below tells
  }
  if (state === 'denied') return { problem: { key: 'chat.micErrorBlocked', macHint: mac } }
  let inputs: Array<{ deviceId: string }>
  try {
    inputs = await media.audioInputs()
  } catch {
    inputs = []
  }
  if (inputs.length === 0) return { problem: noDevice(mac) }
  const attempts: MediaStreamConstraints[] = [{ audio: true }, { audio: { deviceId: 'default' } }]
  const first = inputs[0]?.deviceId
  if (first && first !== 'default') attempts.push({ audio: { deviceId: { exact: first } } })
  attempts.push({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } })
  let last: unknown = null
  for (const constraints of attempts) {
    try {
      return { stream: await media.open(constraints) }
    } catch (error) {
      last = error
      if (REFUSALS.has(nameOf(error))) break
    }
  }
  return { problem: micProblemOf(last, mac) }
}
