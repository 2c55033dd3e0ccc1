// A spoken steer: recorded from the microphone, sent for transcription with
// the current agent, and handed back as text for the steer field.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { describeError } from '@core/logging/describeError'

const TYPES = ['audio/webm', 'audio/mp4', 'audio/ogg']

export const canRecord = (): boolean =>
  typeof navigator !== 'undefined' && !!navigator.mediaDevices?.getUserMedia && typeof MediaRecorder !== 'undefined'

/** "steer." and the extension of the recording's type. */
export function steerFileName(type: string): string {
  if (type.includes('mp4')) return 'steer.m4a'
  if (type.includes('mpeg')) return 'steer.mp3'
  if (type.includes('ogg')) return 'steer.ogg'
  return 'steer.webm'
}

export interface Recording {
  stop(): Promise<{ blob: Blob; seconds: number }>
}

export async function startRecording(): Promise<Recording | null> {
  let stream: MediaStream
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: true })
  } catch (error) {
    console.warn('[AgentBrowser] mic failed', describeError(error))
    return null
  }
  const type = TYPES.find((t) => MediaRecorder.isTypeSupported?.(t))
  const recorder = type ? new MediaRecorder(stream, { mimeType: type }) : new MediaRecorder(stream)
  const chunks: Blob[] = []
  recorder.ondataavailable = (e) => e.data.size > 0 && chunks.push(e.data)
  const started = performance.now()
  recorder.start()
  return {
    stop: () =>
      new Promise((resolve) => {
        recorder.onstop = () => {
          // The microphone is released as soon as the recording ends.
          stream.getTracks().forEach((t) => t.stop())
          resolve({
            blob: new Blob(chunks, { type: recorder.mimeType || type || 'audio/webm' }),
            seconds: (performance.now() - started) / 1000,
          })
        }
        recorder.stop()
      }),
  }
}

/** The transcribed text, trimmed; empty without an agent, a recording or an answer. */
export async function transcribeSteer(agentId: string | number | null, blob: Blob, seconds: number): Promise<string> {
  if (agentId === null || blob.size === 0) return ''
  const form = new FormData()
  form.append('audio', blob, steerFileName(blob.type))
  form.append('duration_seconds', String(Math.max(0, Math.round(seconds * 10) / 10)))
  try {
    const answer = (await api.post(apiPath`/agents/${agentId}/transcribe`, form)).data
    return typeof answer?.text === 'string' ? answer.text.trim() : ''
  } catch (error) {
    logApiError('[AgentBrowser] steer transcribe failed', error)
    return ''
  }
}
