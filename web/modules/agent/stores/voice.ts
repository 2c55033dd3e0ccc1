// Voice settings shared by live voice, spoken replies and the briefing's
// read-outs. Only the six settings are kept across sessions; the user's
// name and how to say it come from the server at each start.
import { defineStore } from 'pinia'
import { onSessionEnd } from '@core/session/lifecycle'

export { startRealtimeVoiceSession } from './realtimeVoice'
export type { RealtimeVoiceCallbacks, RealtimeVoiceHandle, VoiceStatus, VoiceTurn } from './realtimeVoice'

export const VOICE_STORAGE_KEY = 'vask.voice'
const SPEECH_MODEL_WITH_TONE = 'gpt-4o-mini-tts'

export interface VoiceSettings {
  enabled: boolean
  autoLocale: boolean
  voice: string
  model: string
  speed: number
  tone: string
}

const DEFAULTS: VoiceSettings = {
  enabled: false,
  autoLocale: true,
  voice: 'coral',
  model: SPEECH_MODEL_WITH_TONE,
  speed: 1.25,
  tone: 'conversational',
}

function stored(): VoiceSettings {
  let raw: unknown
  try {
    raw = JSON.parse(localStorage.getItem(VOICE_STORAGE_KEY) ?? 'null')
  } catch {
    raw = null
  }
  const from = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {}
  const pick = <K extends keyof VoiceSettings>(key: K, ok: (v: unknown) => boolean): VoiceSettings[K] =>
    ok(from[key]) ? (from[key] as VoiceSettings[K]) : DEFAULTS[key]
  const text = (v: unknown) => typeof v === 'string' && v !== ''
  return {
    enabled: pick('enabled', (v) => typeof v === 'boolean'),
    autoLocale: pick('autoLocale', (v) => typeof v === 'boolean'),
    voice: pick('voice', text),
    model: pick('model', text),
    speed: pick('speed', (v) => typeof v === 'number' && Number.isFinite(v) && v > 0),
    tone: pick('tone', text),
  }
}

/** The voice for a page language when the voice follows the language. */
export function voiceForLocale(locale: string): string {
  const l = locale.toLowerCase()
  if (l.startsWith('en-gb')) return 'fable'
  if (l.startsWith('ja')) return 'shimmer'
  return 'nova'
}

const TONES: Record<string, string> = {
  casual:
    'Speak casually and warmly, like a friend explaining something over coffee. Use relaxed pacing, light contractions, and a little energy. Avoid sounding robotic or scripted.',
  upbeat:
    'Speak with bright, upbeat energy. Quick, enthusiastic, and genuinely interested. Vary your pitch and pacing to keep it engaging. Stay friendly and confident.',
  professional:
    'Speak in a polished, professional tone. Clear, measured, and articulate. Friendly but composed, like a competent assistant. Keep pacing steady and intonation natural.',
  calm: 'Speak calmly and softly, with a measured pace and gentle intonation. Reassuring and unhurried, but still warm and engaged. No flat narration.',
}
const PANEL_TONE =
  'Speak in a casual, friendly, conversational tone, like a helpful colleague chatting with the user, not reading a script. Use natural pacing with brief pauses, light intonation changes, and an upbeat but professional vibe. Do not over-articulate.'
const COMPOSABLE_TONE =
  'Talk like a sharp, friendly chat partner replying in real time. Quick, upbeat, and a little playful. Keep the pace brisk with natural rhythm and confident intonation. Use light contractions, occasional emphasis on key words, and avoid any storyteller or audiobook cadence. Sound like you actually mean what you are saying.'

/** The tone's instruction text; the chat panel and the briefing read-outs differ for unnamed tones. */
export function toneInstructions(tone: string, where: 'panel' | 'composable'): string {
  return TONES[tone] ?? (where === 'panel' ? PANEL_TONE : COMPOSABLE_TONE)
}

export interface SpeakRequest {
  text: string
  voice: string
  model: string
  speed: number
  instructions?: string
}

export const useVoiceStore = defineStore('voice', {
  state: () => ({
    ...stored(),
    userPreferredName: '',
    userNamePronunciation: '',
  }),
  actions: {
    persist() {
      const settings: VoiceSettings = {
        enabled: this.enabled,
        autoLocale: this.autoLocale,
        voice: this.voice,
        model: this.model,
        speed: this.speed,
        tone: this.tone,
      }
      try {
        localStorage.setItem(VOICE_STORAGE_KEY, JSON.stringify(settings))
      } catch {
        // settings still hold for this session
      }
    },
    setEnabled(value: boolean) {
      this.enabled = Boolean(value)
      this.persist()
    },
    toggleEnabled() {
      this.setEnabled(!this.enabled)
    },
    update(partial: Partial<VoiceSettings>) {
      const next = { ...partial }
      for (const key of Object.keys(next) as Array<keyof VoiceSettings>) {
        if (!(key in DEFAULTS) || typeof next[key] !== typeof DEFAULTS[key]) delete next[key]
      }
      this.$patch(next)
      this.persist()
    },
    setUserName(name: { preferredName?: string | null; pronunciation?: string | null }) {
      this.userPreferredName = (name.preferredName ?? '').trim()
      this.userNamePronunciation = (name.pronunciation ?? '').trim()
    },
    /** The voice to use for a page language. */
    voiceFor(locale: string): string {
      return this.autoLocale ? voiceForLocale(locale) : this.voice
    },
    speakRequest(text: string, locale: string, where: 'panel' | 'composable'): SpeakRequest {
      const request: SpeakRequest = { text, voice: this.voiceFor(locale), model: this.model, speed: this.speed }
      if (this.model === SPEECH_MODEL_WITH_TONE) request.instructions = toneInstructions(this.tone, where)
      return request
    },
  },
})

export function setVoiceUserName(name: { preferredName?: string | null; pronunciation?: string | null }) {
  useVoiceStore().setUserName(name)
}

onSessionEnd('voice', () => useVoiceStore().setUserName({}))
