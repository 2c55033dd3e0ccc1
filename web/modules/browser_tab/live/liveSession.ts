// The live view of one server browser session, apart from its template:
// the stream with its screenshot fallback, navigation, the user's input
// while in control, the agent's announced actions and the action log.
//
// Once the view is disposed (unmounted or ended) nothing runs any more: our
// own close of the socket schedules no reconnect, and no timer is left.
import { reactive } from 'vue'
import type { AxiosInstance } from 'axios'
import { isAxiosError } from 'axios'
import { apiPath } from '@core/http/apiPath'
import { normaliseAddress, remember, screenshotAddress, suggestionsFor, withoutScheme, canvasPixels } from './address'
import { secureStreamAddress, type OpenStream, type StreamHandle } from './liveStream'

export const STREAM_QUERY = { quality: 80, maxWidth: 1280, fps: 15 } as const
export const RECONNECT_MS = 3000
export const POLL_MS = 3000
export const LOG_LIMIT = 50
export const AGENT_SCREENSHOT_MS = 2000

export type StreamState = 'idle' | 'connecting' | 'connected' | 'error'

export interface LogEntry {
  action: string
  success: boolean
  detail: string
  time: string
}

export interface SnapshotEvent {
  session_id?: unknown
  payload?: { action?: unknown; success?: unknown; url?: unknown; ref?: unknown }
}

type Translate = (key: string, values?: Record<string, unknown>) => string

export interface LiveSessionDeps {
  api: AxiosInstance
  openStream: OpenStream
  /** A frame arrived: draw it. */
  paint(bytes: ArrayBuffer): void
  t: Translate
  /** The session was ended: close this view's own tab. */
  closeOwnTab(): void
}

const KEYS_SENT = new Set(['Enter', 'Tab', 'Escape', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'])

function serverError(error: unknown): string {
  if (isAxiosError(error)) {
    const body = error.response?.data as { error?: unknown } | undefined
    if (typeof body?.error === 'string' && body.error) return body.error
  }
  return error instanceof Error ? error.message : String(error)
}

export function createLiveSession(sessionId: string, initialUrl: string, deps: LiveSessionDeps) {
  const { api, t } = deps
  const state = reactive({
    field: withoutScheme(initialUrl),
    currentUrl: initialUrl,
    history: [] as string[],
    focused: false,
    suggestionsShown: false,
    screenshot: null as string | null,
    navigating: false,
    shotLoading: false,
    stream: 'idle' as StreamState,
    socketOpen: false,
    firstFrame: false,
    control: false,
    keyText: '',
    log: [] as LogEntry[],
    logOpen: false,
  })

  let disposed = false
  let socket: StreamHandle | null = null
  let generation = 0
  let reconnectTimer: ReturnType<typeof setTimeout> | undefined
  let pollTimer: ReturnType<typeof setInterval> | undefined
  const timers = new Set<ReturnType<typeof setTimeout>>()
  const path = (suffix = '') => apiPath`/browser-tab/sessions/${sessionId}` + suffix

  const later = (ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.delete(timer)
      if (!disposed) run()
    }, ms)
    timers.add(timer)
  }

  function log(action: string, success: boolean, detail = '') {
    if (disposed) return
    state.log = [{ action, success, detail, time: new Date().toLocaleTimeString() }, ...state.log].slice(0, LOG_LIMIT)
  }

  async function screenshot() {
    if (disposed) return
    state.shotLoading = true
    try {
      const answer = await api.get(path('/screenshot'))
      if (disposed) return
      const body = answer.data as { success?: boolean; data?: { base64?: unknown; format?: unknown }; error?: unknown }
      if (body?.success && typeof body.data?.base64 === 'string' && body.data.base64) {
        state.screenshot = screenshotAddress(body.data.base64, body.data.format)
        log(t('ext_browser_tab.actionScreenshot'), true)
      } else {
        log(
          t('ext_browser_tab.actionScreenshot'),
          false,
          typeof body?.error === 'string' && body.error ? body.error : t('ext_browser_tab.noImageData'),
        )
      }
    } catch (error) {
      log(t('ext_browser_tab.actionScreenshot'), false, serverError(error))
    } finally {
      state.shotLoading = false
      state.navigating = false
    }
  }

  function stopPolling() {
    clearInterval(pollTimer)
    pollTimer = undefined
  }

  function startPolling() {
    if (disposed || pollTimer !== undefined) return
    pollTimer = setInterval(() => {
      if (disposed) return stopPolling()
      if (state.socketOpen) stopPolling()
      else void screenshot()
    }, POLL_MS)
  }

  /** Closes our own socket: marked idle first, so its close schedules nothing. */
  function closeStream() {
    generation += 1
    clearTimeout(reconnectTimer)
    reconnectTimer = undefined
    const open = socket
    socket = null
    state.stream = 'idle'
    state.socketOpen = false
    open?.close()
  }

  function failStream() {
    state.stream = 'error'
    void screenshot()
    startPolling()
  }

  async function connect() {
    if (disposed) return
    closeStream()
    const mine = generation
    state.stream = 'connecting'
    try {
      const answer = await api.get(path('/screencast-url'), { params: { ...STREAM_QUERY } })
      if (disposed || mine !== generation) return
      const body = answer.data as { success?: boolean; data?: { url?: unknown } }
      const address = body?.success ? secureStreamAddress(body.data?.url) : null
      if (!address) return failStream()
      socket = deps.openStream(address, {
        onOpen() {
          if (mine !== generation || disposed) return
          state.socketOpen = true
          state.stream = 'connected'
          stopPolling()
        },
        onFrame(bytes) {
          if (mine !== generation || disposed) return
          deps.paint(bytes)
        },
        onError() {
          if (mine !== generation || disposed) return
          state.socketOpen = false
          state.stream = 'error'
          if (!state.firstFrame) void screenshot()
          startPolling()
        },
        onClose() {
          if (mine !== generation || disposed) return
          state.socketOpen = false
          if (state.stream === 'connected') {
            state.stream = 'idle'
            clearTimeout(reconnectTimer)
            reconnectTimer = setTimeout(() => {
              reconnectTimer = undefined
              if (!disposed) void connect()
            }, RECONNECT_MS)
          }
        },
      })
    } catch {
      if (!disposed && mine === generation) failStream()
    }
  }

  function frameDrawn() {
    state.firstFrame = true
  }

  async function navigate(text: string = state.field) {
    const address = normaliseAddress(text)
    if (!address || disposed) return
    state.suggestionsShown = false
    state.navigating = true
    try {
      const answer = await api.post(path('/navigate'), { url: address })
      if (disposed) return
      const body = answer.data as { success?: boolean; error?: unknown }
      if (body?.success) {
        state.currentUrl = address
        state.field = withoutScheme(address)
        state.history = remember(state.history, address)
        log(t('ext_browser_tab.actionNavigate'), true, withoutScheme(address))
        if (state.stream === 'connected') later(1000, () => (state.navigating = false))
        else later(1500, () => void screenshot())
      } else {
        log(t('ext_browser_tab.actionNavigate'), false, typeof body?.error === 'string' ? body.error : '')
        state.navigating = false
      }
    } catch (error) {
      log(t('ext_browser_tab.actionNavigate'), false, serverError(error))
      state.navigating = false
    }
  }

  const suggestions = () => (state.focused ? suggestionsFor(state.history, state.field) : [])

  function focusField() {
    state.focused = true
    state.suggestionsShown = true
  }

  /** Typing in the field shows the suggestions again, also after a navigation hid them. */
  function typed() {
    if (state.focused) state.suggestionsShown = true
  }

  function blurField() {
    // Later, so that a press on a suggestion still lands.
    later(200, () => {
      state.focused = false
      state.suggestionsShown = false
    })
  }

  function toggleControl() {
    state.control = !state.control
    if (state.control) log(t('ext_browser_tab.actionTakeControl'), true, t('ext_browser_tab.byUser'))
    else log(t('ext_browser_tab.actionHandBack'), true, t('ext_browser_tab.byAgent'))
  }

  async function click(canvas: HTMLCanvasElement, client: { x: number; y: number }) {
    if (!state.control || disposed) return
    const { x, y } = canvasPixels(canvas, canvas.getBoundingClientRect(), client)
    log(t('ext_browser_tab.actionClick'), true, `(${x}, ${y})`)
    try {
      await api.post(path('/click-at'), { x, y })
    } catch {
      log(t('ext_browser_tab.actionClick'), false)
    }
  }

  function wheel(deltaX: number, deltaY: number) {
    if (!state.control || disposed) return
    api.post(path('/scroll'), { deltaX: Math.round(deltaX), deltaY: Math.round(deltaY) }).catch(() => {})
  }

  async function sendKey(key: string) {
    if (!state.control || disposed) return
    log(t('ext_browser_tab.actionKey'), true, key)
    try {
      await api.post(path('/keyboard'), { key })
    } catch {
      log(t('ext_browser_tab.actionKey'), false, key)
    }
  }

  async function sendText(text: string, logged: boolean) {
    if (!state.control || disposed) return
    // What was typed may be a password: the log says only how much.
    if (logged) log(t('ext_browser_tab.actionType'), true, t('ext_browser_tab.typedCharacters', { n: [...text].length }))
    try {
      await api.post(path('/keyboard'), { text })
    } catch {
      if (logged) log(t('ext_browser_tab.actionType'), false)
    }
  }

  /** A key in the keyboard field; true when it was taken (its default is to be suppressed). */
  function keyboardFieldKey(key: string, shift: boolean): boolean {
    if (key === 'Enter' && !shift) {
      const text = state.keyText
      state.keyText = ''
      if (text) void sendText(text, true)
      else void sendKey('Enter')
      return true
    }
    if (key === 'Tab' || key === 'Escape') {
      void sendKey(key)
      return true
    }
    return false
  }

  /** A key anywhere else in the view; true when it was taken. */
  function viewKey(key: string): boolean {
    if (!state.control) return false
    if ([...key].length === 1) {
      void sendText(key, false)
      return true
    }
    if (KEYS_SENT.has(key)) {
      void sendKey(key)
      return true
    }
    return false
  }

  function agentEvent(event: SnapshotEvent) {
    if (disposed || String(event?.session_id ?? '') !== sessionId) return
    const payload = event.payload ?? {}
    const url = typeof payload.url === 'string' && payload.url ? payload.url : null
    const ref = typeof payload.ref === 'string' ? payload.ref : ''
    const action = typeof payload.action === 'string' && payload.action ? payload.action : t('ext_browser_tab.actionUpdate')
    log(action, payload.success !== false, url ? withoutScheme(url) : ref)
    if (url) {
      state.currentUrl = url
      state.field = withoutScheme(url)
      state.history = remember(state.history, url)
      if (!state.socketOpen) later(AGENT_SCREENSHOT_MS, () => void screenshot())
    }
  }

  async function start() {
    try {
      const answer = await api.get(path())
      const url = (answer.data as { data?: { data?: { current_url?: unknown } } })?.data?.data?.current_url
      if (!disposed && typeof url === 'string' && url) {
        state.currentUrl = url
        state.field = withoutScheme(url)
      }
    } catch {}
    if (disposed) return
    void connect()
    void screenshot()
  }

  function dispose() {
    closeStream()
    disposed = true
    stopPolling()
    for (const timer of timers) clearTimeout(timer)
    timers.clear()
  }

  async function end() {
    if (disposed) return
    closeStream()
    stopPolling()
    for (const timer of timers) clearTimeout(timer)
    timers.clear()
    try {
      await api.delete(path())
      log(t('ext_browser_tab.actionEndSession'), true)
      dispose()
      deps.closeOwnTab()
    } catch (error) {
      log(t('ext_browser_tab.actionEndSession'), false, error instanceof Error ? error.message : String(error))
    }
  }

  return {
    state,
    start,
    connect,
    screenshot,
    navigate,
    suggestions,
    focusField,
    typed,
    blurField,
    toggleControl,
    click,
    wheel,
    sendKey,
    keyboardFieldKey,
    viewKey,
    agentEvent,
    frameDrawn,
    end,
    dispose,
    get disposed() {
      return disposed
    },
  }
}
