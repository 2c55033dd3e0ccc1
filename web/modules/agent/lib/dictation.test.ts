import { describe, expect, it } from 'vitest'
import { micProblemOf, openMicrophone, pickRecordingFormat, recordingExtension, type MediaAccess } from './dictation'

const refusal = (name: string) => Object.assign(new Error(name), { name })

describe('recording format', () => {
  it.each([
    ['Chromium', ['audio/webm;codecs=opus', 'audio/webm'] as string[], 'audio/webm;codecs=opus', 'webm'],
    ['WebKitGTK with the GStreamer elements', ['audio/mp4'], 'audio/mp4', 'm4a'],
    ['a recorder with only MPEG', ['audio/mpeg'], 'audio/mpeg', 'mp3'],
    ['a recorder with only Ogg', ['audio/ogg;codecs=opus'], 'audio/ogg;codecs=opus', 'ogg'],
    ['a recorder that supports none', [] as string[], null, 'webm'],
  ])('%s', (_engine, supported, type, extension) => {
    const chosen = pickRecordingFormat((t) => supported.includes(t))
    expect(chosen).toBe(type)
    expect(recordingExtension(chosen)).toBe(extension)
  })
})

function media(inputs: string[], outcomes: Array<MediaStream | Error>, state: string | null = 'prompt') {
  const asked: MediaStreamConstraints[] = []
  const access: MediaAccess = {
    permissionState: async () => state,
    audioInputs: async () => inputs.map((deviceId) => ({ deviceId })),
    open: async (constraints) => {
      asked.push(constraints)
      const next = outcomes.shift()
      if (!next || next instanceof Error) throw next ?? refusal('NotFoundError')
      return next
    },
  }
  return { access, asked }
}

describe('opening the microphone', () => {
  const stream = {} as MediaStream

  it('tries plain audio, the default device, the first device and unprocessed audio, in that order', async () => {
    const { access, asked } = media(
      ['mic-1'],
      [refusal('NotReadableError'), refusal('NotReadableError'), refusal('NotReadableError'), stream],
    )
    expect(await openMicrophone(access, false)).toEqual({ stream })
    expect(asked).toEqual([
      { audio: true },
      { audio: { deviceId: 'default' } },
      { audio: { deviceId: { exact: 'mic-1' } } },
      { audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } },
    ])
  })

  it('skips the exact try when the first device is the default one, and stops at a refusal', async () => {
    const { access, asked } = media(['default'], [refusal('NotFoundError'), refusal('NotAllowedError')])
    expect(await openMicrophone(access, false)).toEqual({ problem: { key: 'chat.micErrorBlocked', macHint: false } })
    expect(asked).toHaveLength(2)
  })

  it.each([
    ['a denied permission', [] as string[], 'denied', false, { key: 'chat.micErrorBlocked', macHint: false }],
    ['a denied permission on macOS', [], 'denied', true, { key: 'chat.micErrorBlocked', macHint: true }],
    ['no device (a machine without a sound server)', [], 'prompt', false, { key: 'chat.micErrorNoDevice', macHint: false }],
    ['no device on macOS', [], 'prompt', true, { key: 'chat.micErrorOsBlocked', macHint: true }],
  ])('%s asks for nothing', async (_case, inputs, state, mac, problem) => {
    const { access, asked } = media(inputs, [], state)
    expect(await openMicrophone(access, mac)).toEqual({ problem })
    expect(asked).toEqual([])
  })

  it.each([
    ['NotAllowedError', { key: 'chat.micErrorBlocked', macHint: false }],
    ['SecurityError', { key: 'chat.micErrorBlocked', macHint: false }],
    ['OverconstrainedError', { key: 'chat.micErrorNoDevice', macHint: false }],
    ['AbortError', { key: 'chat.micErrorBusy', macHint: false }],
    ['TypeError', { key: 'chat.micErrorGeneric', macHint: false, message: 'TypeError' }],
  ])('a final %s', (name, problem) => {
    expect(micProblemOf(refusal(name), false)).toEqual(problem)
  })
})
