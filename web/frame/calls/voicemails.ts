// The voicemail bell's list and its one audio player. Failures keep the last
// list; a recording that cannot be fetched is skipped.
import { computed, reactive, ref, shallowRef } from 'vue'
import { api } from '../../core/http/api'
import { apiPath } from '../../core/http/apiPath'

export interface Voicemail {
  id: number | string
  read_at?: string | null
  has_audio?: boolean
  urgency?: string | null
  caller_name?: string | null
  caller_number?: string | null
  created_at?: string | null
  [field: string]: unknown
}

export interface VoicemailPage {
  messages: Voicemail[]
  unread_count: number
  total: number
  page: number
  has_more: boolean
}

export const PAGE_SIZE = 10
export async function fetchVoicemails(page = 1): Promise<VoicemailPage | null> {
  try {
    const answer = await api.get('/ext_dialer/messages', { params: { per_page: PAGE_SIZE, page } })
    const data = answer.data ?? {}
    return {
      messages: Array.isArray(data.messages) ? data.messages : [],
      unread_count: Number(data.unread_count) || 0,
      total: Number(data.total) || 0,
      page: Number(data.page) || page,
      has_more: data.has_more === true,
    }
  } catch {
    return null
  }
}

/** "just now", "{n}m ago", "{n}h ago", else the local date. */
export function voicemailAge(
  t: (key: string, params?: Record<string, unknown>) => string,
  at: string | null | undefined,
  now = Date.now(),
): string {
  if (!at) return ''
  const age = Math.max(0, now - new Date(at).getTime())
  if (Number.isNaN(age)) return ''
  if (age < 60_000) return t('ext_dialer.vmJustNow')
  if (age < 3_600_000) return t('ext_dialer.vmMinutesAgo', { n: Math.floor(age / 60_000) })
  if (age < 86_400_000) return t('ext_dialer.vmHoursAgo', { n: Math.floor(age / 3_600_000) })
  return new Date(at).toLocaleDateString()
}

/** m:ss */
export const playClock = (seconds: number): string => {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`
}

export function useVoicemails(createAudio: () => HTMLAudioElement = () => new Audio()) {
  const list = reactive<VoicemailPage>({ messages: [], unread_count: 0, total: 0, page: 1, has_more: false })
  const playingId = ref<Voicemail['id'] | null>(null)
  const progress = reactive({ current: 0, duration: 0, buffered: 0 })
  const playingAll = ref(false)
  const audio = shallowRef<HTMLAudioElement | null>(null)
  let queue: Voicemail[] = []

  const hasOlder = computed(() => list.total > list.messages.length || list.messages.some((m) => m.read_at))

  async function refresh(): Promise<void> {
    const page = await fetchVoicemails(1)
    if (page) Object.assign(list, page)
  }

  async function markRead(message: Voicemail): Promise<void> {
    if (message.read_at) return
    try {
      await api.post(apiPath`/ext_dialer/messages/${message.id}/read`)
    } catch {
      return
    }
    message.read_at = new Date().toISOString()
    list.unread_count = Math.max(0, list.unread_count - 1)
  }

  async function archive(message: Voicemail, from: Voicemail[] = list.messages): Promise<void> {
    try {
      await api.post(apiPath`/ext_dialer/messages/${message.id}/archive`, { archived: true })
    } catch {
      return
    }
    if (playingId.value === message.id) stop()
    const at = from.indexOf(message)
    if (at >= 0) from.splice(at, 1)
    list.total = Math.max(0, list.total - 1)
    if (!message.read_at) list.unread_count = Math.max(0, list.unread_count - 1)
  }

  function player(): HTMLAudioElement {
    if (audio.value) return audio.value
    const element = createAudio()
    element.addEventListener('timeupdate', () => {
      progress.current = element.currentTime
      progress.duration = Number.isFinite(element.duration) ? element.duration : 0
    })
    element.addEventListener('progress', () => {
      const ranges = element.buffered
      progress.buffered = ranges && ranges.length ? ranges.end(ranges.length - 1) : 0
    })
    element.addEventListener('ended', () => {
      playingId.value = null
      void playNext()
    })
    audio.value = element
    return element
  }

  /** Plays one message; false when its recording cannot be had. */
  async function playMessage(message: Voicemail): Promise<boolean> {
    if (!message.has_audio) return false
    let url: unknown
    try {
      url = (await api.get(apiPath`/ext_dialer/messages/${message.id}/audio`)).data?.url
    } catch {
      return false
    }
    if (typeof url !== 'string' || !/^https?:\/\//.test(url)) return false
    void markRead(message)
    const element = player()
    element.src = url
    playingId.value = message.id
    Object.assign(progress, { current: 0, duration: 0, buffered: 0 })
    try {
      await element.play()
    } catch {
      playingId.value = null
      return false
    }
    return true
  }

  async function playNext(): Promise<void> {
    while (playingAll.value && queue.length) {
      if (await playMessage(queue.shift()!)) return
    }
    playingAll.value = false
  }

  async function toggle(message: Voicemail): Promise<void> {
    playingAll.value = false
    queue = []
    if (playingId.value === message.id && audio.value) {
      audio.value.pause()
      playingId.value = null
      return
    }
    await playMessage(message)
  }

  async function playAll(): Promise<void> {
    stop()
    queue = list.messages.filter((m) => m.has_audio)
    playingAll.value = true
    await playNext()
  }

  function stop(): void {
    playingAll.value = false
    queue = []
    audio.value?.pause()
    playingId.value = null
  }

  function seek(fraction: number): void {
    if (!audio.value || !progress.duration) return
    audio.value.currentTime = Math.min(Math.max(fraction, 0), 1) * progress.duration
  }

  return { list, hasOlder, playingId, playingAll, progress, refresh, markRead, archive, toggle, playAll, stop, seek, playMessage }
}
