// The microphone button: record, send the recording for transcription, hand
// the text back. Every failure becomes one line for the chat's error slot.
import { onBeforeUnmount, ref } from 'vue'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { MIN_RECORDING_SECONDS, openMicrophone, pickRecordingFormat, recordingExtension, type MediaAccess } from './dictation'

export interface DictationOptions {
  chatId(): string | number | null
  /** Receives the transcribed text. */
  onText(text: string): void
  onError(message: string): void
  /** The texts by key, with their values. */
  text(key: string, values?: Record<string, unknown>): string
}

const isMac = () => /Mac|iPhone|iPad/i.test(navigator.platform || navigator.userAgent || '')

function browserMedia(): MediaAccess | null {
  const devices = navigator.mediaDevices
  if (!devices?.getUserMedia || typeof MediaRecorder === 'undefined') return null
  return {
    async permissionState() {
      if (!navigator.permissions?.query) return null
      return (await navigator.permissions.query({ name: 'microphone' as PermissionName })).state
    },
    async audioInputs() {
      return (await devices.enumerateDevices()).filter((d) => d.kind === 'audioinput')
    },
    open: (constraints) => devices.getUserMedia(constraints),
  }
}

export function useDictation(options: DictationOptions) {
  const recording = ref(false)
  const transcribing = ref(false)
  let recorder: MediaRecorder | null = null
  let stream: MediaStream | null = null
  let chunks: Blob[] = []
  let startedAt = 0

  const release = () => {
    stream?.getTracks().forEach((track) => track.stop())
    stream = null
  }

  function fail(key: string, macHint = false, values?: Record<string, unknown>) {
    const line = options.text(key, values)
    options.onError(macHint ? `${line} ${options.text('chat.micErrorMacOsHint')}` : line)
  }

  async function start() {
    const media = browserMedia()
    if (!media) {
      fail('chat.micErrorNotSupported')
      return
    }
    const mac = isMac()
    const opened = await openMicrophone(media, mac)
    if ('problem' in opened) {
      fail(opened.problem.key, opened.problem.macHint, { message: opened.problem.message ?? '' })
      return
    }
    stream = opened.stream
    const type = pickRecordingFormat((t) => MediaRecorder.isTypeSupported(t))
    try {
      recorder = type ? new MediaRecorder(stream, { mimeType: type }) : new MediaRecorder(stream)
    } catch (error) {
      release()
      fail('chat.micErrorGeneric', false, { message: error instanceof Error ? error.message : String(error) })
      return
    }
    chunks = []
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) chunks.push(event.data)
    }
    recorder.onstop = () => void finished(recorder?.mimeType || type || '')
    startedAt = performance.now()
    recorder.start()
    recording.value = true
  }

  async function finished(type: string) {
    recording.value = false
    release()
    recorder = null
    const seconds = (performance.now() - startedAt) / 1000
    const blob = new Blob(chunks, { type: type || 'audio/webm' })
    chunks = []
    if (seconds <= MIN_RECORDING_SECONDS || blob.size === 0) return
    const chat = options.chatId()
    if (chat === null) {
      fail('chat.micErrorNoAgent')
      return
    }
    const form = new FormData()
    form.append('audio', blob, `recording.${recordingExtension(type)}`)
    form.append('duration_seconds', String(Math.round(seconds * 10) / 10))
    transcribing.value = true
    try {
      const answer = await api.post(apiPath`/agents/${chat}/transcribe`, form)
      const text = typeof answer.data?.text === 'string' ? answer.data.text.trim() : ''
      if (text) options.onText(text)
      else fail('chat.micErrorNoSpeech')
    } catch (error) {
      logApiError('Transcription failed:', error, 'warn')
      fail(isAxiosError(error) && error.response?.status === 402 ? 'chat.micErrorInsufficientCredits' : 'chat.micErrorTranscribeFailed')
    } finally {
      transcribing.value = false
    }
  }

  async function toggle() {
    if (transcribing.value) return
    if (recording.value && recorder) {
      recorder.stop()
      return
    }
    await start()
  }

  /** Ends a recording without sending it. */
  function stop() {
    if (recorder && recorder.state !== 'inactive') {
      recorder.onstop = null
      recorder.stop()
    }
    recorder = null
    recording.value = false
    release()
  }

  onBeforeUnmount(stop)

  return { recording, transcribing, toggle, stop }
}
