// Dictation and read-outs for dialogs with an agent of their own (the
// briefing): record and transcribe into the input, and read single texts
// aloud in arrival order while spoken replies are on.
import { computed, onBeforeUnmount, toValue, type MaybeRefOrGetter } from 'vue'
import { isAxiosError } from 'axios'
import { useI18n } from 'vue-i18n'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { settings } from '@core/config/settings'
import { useVoiceStore } from '../stores/voice'
import { useDictation } from './useDictation'
import { cleanForSpeech } from './speech'
import { createOrderedPlayback } from './playback'
import { createClipPlayer, unlockAudio } from './audio'

export const NARRATION_PAUSED = 'Voice narration paused, not enough AI credits.'
const SPEAK_TIMEOUT_MS = 30_000

export interface AgentVoiceOptions {
  agentId: MaybeRefOrGetter<string | number | null | undefined>
  onTranscribed(text: string): void
  onError(text: string): void
}

/** Asks the speech endpoint for one text; a 402 rejects with 'credits'. */
export async function requestSpeech(chatId: string | number, body: object): Promise<Blob> {
  try {
    const answer = await api.post(apiPath`/agents/${chatId}/speak`, body, { responseType: 'blob', timeout: SPEAK_TIMEOUT_MS })
    return answer.data as Blob
  } catch (error) {
    if (isAxiosError(error) && error.response?.status === 402) throw 'credits'
    logApiError('Speech request failed:', error, 'warn')
    throw error
  }
}

export function useAgentVoice(options: AgentVoiceOptions) {
  const voice = useVoiceStore()
  const { t, locale } = useI18n()
  const chatId = () => toValue(options.agentId) ?? null

  const dictation = useDictation({
    chatId,
    onText: options.onTranscribed,
    onError: options.onError,
    text: (key, values) => t(key, values ?? {}),
  })

  const queue = createOrderedPlayback(createClipPlayer())
  let counter = 0

  const voiceEnabled = computed({
    get: () => voice.enabled,
    set: (value: boolean) => voice.setEnabled(value),
  })

  function stopPlayback() {
    queue.reset()
    counter = 0
  }

  function narrate(text: string) {
    if (!voice.enabled) return
    const cleaned = cleanForSpeech(text, {
      respellings: settings.speechRespellings,
      preferredName: voice.userPreferredName,
      pronunciation: voice.userNamePronunciation,
    })
    const chat = chatId()
    if (!cleaned || chat === null) return
    counter += 1
    const seq = counter
    const round = queue.generation
    requestSpeech(chat, voice.speakRequest(cleaned, String(locale.value), 'composable')).then(
      (clip) => queue.arrived(seq, clip, round),
      (error) => {
        if (round !== queue.generation) return
        if (error === 'credits') {
          voice.setEnabled(false)
          stopPlayback()
          options.onError(NARRATION_PAUSED)
        } else queue.failed(seq, round)
      },
    )
  }

  async function toggleVoice() {
    void unlockAudio()
    voice.toggleEnabled()
    if (!voice.enabled) stopPlayback()
  }

  async function toggleRecording() {
    void unlockAudio()
    await dictation.toggle()
  }

  function teardown() {
    dictation.stop()
    stopPlayback()
  }

  onBeforeUnmount(teardown)

  return {
    voiceEnabled,
    isRecording: dictation.recording,
    isTranscribing: dictation.transcribing,
    toggleVoice,
    toggleRecording,
    narrate,
    teardown,
  }
}
