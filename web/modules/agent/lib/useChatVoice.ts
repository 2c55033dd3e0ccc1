// The chat panel's voice: a live call with the selected chat's agent (the
// overlay's state, its transcript and its voice messages) and spoken replies
// read aloud as they stream.
import { onBeforeUnmount, onMounted, reactive, watch, type Ref } from 'vue'
import { useI18n } from 'vue-i18n'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { settings } from '@core/config/settings'
import { useTenantStore } from '@core/stores/tenant'
import { useTabsStore } from '@frame/stores/tabs'
import { GREETING_MARKER, useAgentStore } from '../stores/agent'
import { openEntityResult } from '../stores/openEntity'
import { startRealtimeVoiceSession, toneInstructions, useVoiceStore, type RealtimeVoiceHandle, type VoiceTurn } from '../stores/voice'
import { cleanForSpeech, isVoiceNoise } from './speech'
import { narratorSlot } from './playback'
import { createSpokenReplies } from './spokenReplies'
import { createClipPlayer, unlockAudio, unlockOnFirstGesture } from './audio'
import { NARRATION_PAUSED, requestSpeech } from './useAgentVoice'

export const PRIOR_TURNS = 12
export const PRIOR_TURN_CHARS = 2000
export const BARGE_IN_MS = 2500

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** The last turns of a chat as the call's opening context. */
export function priorTurnsOf(messages: ReadonlyArray<{ role: string; content: unknown }>, prompt?: string | null): VoiceTurn[] {
  const turns = messages
    .filter(
      (m) =>
        (m.role === 'user' || m.role === 'assistant') && typeof m.content === 'string' && m.content.trim() && m.content !== GREETING_MARKER,
    )
    .slice(-PRIOR_TURNS)
    .map((m) => ({ role: m.role as VoiceTurn['role'], content: String(m.content).slice(0, PRIOR_TURN_CHARS) }))
  if (prompt) turns.push({ role: 'user', content: prompt.slice(0, PRIOR_TURN_CHARS) })
  return turns
}

// the last launch request a panel took; a panel mounted later takes only newer ones
let handledLaunch = 0

export function useChatVoice(options: { inputDisabled: Ref<boolean> }) {
  const { t, locale } = useI18n()
  const agent = useAgentStore()
  const tenant = useTenantStore()
  const tabs = useTabsStore()
  const voice = useVoiceStore()

  const call = reactive({
    active: false,
    connecting: false,
    status: '' as '' | 'listening' | 'speaking',
    level: 0,
    muted: false,
    lines: [] as VoiceTurn[],
    live: '',
    notice: '',
  })
  let session: RealtimeVoiceHandle | null = null
  let startNumber = 0
  let bargeUntil = 0
  let messageCount = 0

  function addVoiceMessage(role: VoiceTurn['role'], content: string) {
    messageCount += 1
    // the counter keeps two turns of one millisecond apart
    const id = `voice-${role}-${Date.now()}-${Math.round(call.level * 1000)}-${messageCount}`
    agent.addVoiceMessage({ id, role, content, created_at: new Date().toISOString() })
  }

  function activeEntity() {
    const tab = tabs.activeTab
    if (!tab || tab.type === 'settings') return null
    const data = (tab.data ?? {}) as Record<string, unknown>
    const name = tab.label || (typeof data.name === 'string' ? data.name : '')
    return name ? { type: tab.type, id: tab.resource_id || tab.id, name } : null
  }

  function clearCall() {
    Object.assign(call, { active: false, connecting: false, status: '', level: 0, muted: false, lines: [], live: '' })
  }

  function end() {
    const chat = agent.currentAgentId
    const turns = call.lines.slice()
    if (chat !== null && turns.length > 0)
      api.post(apiPath`/agents/${chat}/voice-transcript`, { turns }).catch(() => {
        // the transcript is a record, not part of the call
      })
    startNumber += 1
    const ending = session
    session = null
    ending?.stop()
    clearCall()
  }

  async function start(prompt?: string | null) {
    const chat = agent.currentAgentId
    if (call.active || options.inputDisabled.value || chat === null) return
    startNumber += 1
    const mine = startNumber
    call.active = true
    call.notice = ''
    messageCount = 0
    const handle = await startRealtimeVoiceSession(
      chat,
      voice.voiceFor(String(locale.value)),
      {
        onStatus(status) {
          if (mine !== startNumber) return
          if (status === 'connecting') call.connecting = true
          else if (status === 'live') call.connecting = false
          else if (status === 'speaking' || status === 'listening') call.status = status
        },
        onLevel: (level) => mine === startNumber && (call.level = level),
        onUserTranscript(text) {
          if (mine !== startNumber || isVoiceNoise(text, Date.now() < bargeUntil)) return
          call.lines.push({ role: 'user', content: text })
          addVoiceMessage('user', text)
        },
        onAssistantDelta(delta) {
          if (mine !== startNumber) return
          call.live += delta
          bargeUntil = Date.now() + BARGE_IN_MS
        },
        onAssistantDone() {
          if (mine !== startNumber) return
          const text = call.live.trim()
          call.live = ''
          if (!text) return
          call.lines.push({ role: 'assistant', content: text })
          addVoiceMessage('assistant', text)
        },
        onDepleted() {
          if (mine !== startNumber) return
          end()
          call.notice = t('voice.depleted')
        },
        onError(text) {
          if (mine !== startNumber) return
          end()
          call.notice = text || t('voice.failed')
        },
        onSetLocale(next) {
          tenant.setLanguage(next)
          return true
        },
        onToolResult(_name, _ok, result) {
          if (isObject(result) && result.action === 'open_entity') openEntityResult(result)
        },
        getRecentContext: () => priorTurnsOf(agent.messages),
        getActiveEntity: activeEntity,
      },
      toneInstructions(voice.tone, 'panel'),
      priorTurnsOf(agent.messages, prompt),
    )
    if (mine !== startNumber) {
      // overtaken by another start or an end while it was starting
      handle?.stop()
      return
    }
    session = handle
    if (!handle) clearCall()
  }

  function toggleMute() {
    call.muted = !call.muted
    session?.setMuted(call.muted)
  }

  // ---- launch requests ------------------------------------------------------------

  async function takeLaunch() {
    const nonce = agent.voiceLaunchNonce
    if (nonce <= handledLaunch) return
    handledLaunch = nonce
    const prompt = agent.voiceLaunchPrompt
    if (!prompt || call.active || !tenant.aiEnabled) return
    window.dispatchEvent(new CustomEvent('open-chat-panel'))
    if (agent.currentAgentId === null && !(await agent.createAgent())) return
    if (!options.inputDisabled.value) await start(prompt)
  }
  watch(
    () => agent.voiceLaunchNonce,
    () => void takeLaunch(),
  )

  // ---- spoken replies ---------------------------------------------------------------

  const owner = Symbol('chat panel')
  const spoken = createSpokenReplies<Blob>({
    speak: (text) => {
      const chat = agent.currentAgentId
      if (chat === null) return Promise.reject(new Error('no chat'))
      return requestSpeech(chat, voice.speakRequest(text, String(locale.value), 'panel'))
    },
    player: createClipPlayer(),
    clean: (text) => cleanForSpeech(text, { respellings: settings.speechRespellings }),
    canSpeak: () => voice.enabled && narratorSlot.claim(owner),
    onCreditsOut: () => {
      voice.setEnabled(false)
      agent.setError(NARRATION_PAUSED)
    },
  })
  let streamed = ''
  watch(
    () => agent.streamingContent,
    (text) => {
      if (!agent.isStreaming || !text) return
      streamed = text
      spoken.update(text)
    },
  )
  watch(
    () => agent.isStreaming,
    (streaming) => {
      if (streaming || !streamed) return
      spoken.finish(streamed)
      streamed = ''
    },
  )
  watch(
    () => voice.enabled,
    (on) => {
      if (!on) spoken.reset()
    },
  )

  function toggleNarration() {
    void unlockAudio()
    voice.toggleEnabled()
  }
  /** Before the user's own message: unlock playback and stop reading the last reply. */
  function beforeSend() {
    void unlockAudio()
    spoken.reset()
    streamed = ''
  }

  onMounted(() => {
    narratorSlot.claim(owner)
    unlockOnFirstGesture()
    void takeLaunch()
  })
  onBeforeUnmount(() => {
    if (call.active) end()
    spoken.reset()
    narratorSlot.release(owner)
  })
  // a chat replaced by another ends the call
  watch(
    () => agent.currentAgentId,
    () => {
      if (call.active) end()
    },
  )

  return { call, start, end, toggleMute, toggleNarration, beforeSend, narrationOn: () => voice.enabled }
}
