// The page's side of an extension frame: makes the frame, hands it the port
// once the right window asks from the right origin, boots the bundle and
// answers the frame's requests under the proxy rules. One frame per mount, so
// removing it ends everything the bundle started.
import { isAxiosError, type AxiosInstance } from 'axios'
import { openExternal } from '@core/bridge/openExternal'
import { saveBlob } from '@core/files/saveFile'
import { listenPrivate } from '@core/realtime/echo'
import { tenantChannel } from '@core/realtime/channelNames'
import { allowedHeaders, checkProxyPath, RefusedRequest } from './proxyPath'
import { readFrameMessage, type FrameMessage } from './frameMessages'
import { createWrapperFrame, styleSheetsFor, usesHostLibs, type FrameOrigins } from './frameDocument'

export type FrameMode = 'installed' | 'studio' | 'preview'

export const PROXY_BASES: Record<Exclude<FrameMode, 'preview'>, string> = {
  installed: '/api',
  studio: '/api/developer/proxy',
}
export const MAX_IN_FLIGHT = 32
export const UNMOUNT_WAIT_MS = 500
export const REFRESH_WAIT_MS = 5000
const STORAGE_QUOTA = 256 * 1024
const OUTWARD_INTERVAL_MS = 1000

type Hotkey = Extract<FrameMessage, { type: 'hotkey' }>
// The page's own shortcuts a bundle's frame passes on (palette, lock, search,
// closing a tab); any other key stays in the frame.
const HOTKEYS: ((k: Hotkey) => boolean)[] = [
  (k) => (k.ctrl || k.meta) && !k.alt && k.key === 'KeyP',
  (k) => (k.ctrl || k.meta) && !k.alt && !k.shift && k.key === 'KeyL',
  (k) => (k.ctrl || k.meta) && !k.alt && k.shift && (k.key === 'KeyF' || k.key === 'KeyA'),
  (k) => k.alt && !k.ctrl && !k.meta && k.key === 'KeyW',
]
export const isForwardedHotkey = (k: Hotkey) => HOTKEYS.some((rule) => rule(k))

export interface FrameBoot {
  bundleText: string
  extensionId: string
  tenant: unknown
  user: unknown
  dataModel: unknown
  credentials: Record<string, string>
  texts: Record<string, string>
  theme: { vars: Record<string, string>; colorScheme: 'light' | 'dark' }
}

export interface FrameHostOptions {
  mode: FrameMode
  origins: FrameOrigins
  title: string
  boot: FrameBoot
  /** The client that carries the bearer; the preview mode makes no request. */
  client?: AxiosInstance
  /** Where the bundle's storage is kept: one key per workspace and extension. */
  storageKey: string
  onMounted?(info: { version: string | null; hasRefresh: boolean; hasUnmount: boolean }): void
  onNoMount?(): void
  onMountError?(message: string): void
  onScriptError?(message: string): void
  onFocusState?(editing: boolean): void
}

// The builder's stand-in server: answers of the right shape, no request.
function previewAnswer(method: string): unknown {
  if (method === 'get') return { data: [] }
  if (method === 'delete') return {}
  return { data: {} }
}

function readStorage(key: string): Record<string, string> {
  try {
    const stored = JSON.parse(localStorage.getItem(key) ?? '{}')
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return {}
    return Object.fromEntries(Object.entries(stored).filter(([, v]) => typeof v === 'string')) as Record<string, string>
  } catch {
    return {}
  }
}

export class ExtensionFrame {
  readonly element: HTMLIFrameElement
  private port: MessagePort | null = null
  private readonly inFlight = new Map<number, AbortController>()
  private readonly subscriptions = new Map<number, () => void>()
  private storage: Record<string, string>
  private closed = false
  private unmounted: (() => void) | null = null
  private nextRid = 1
  private readonly refreshes = new Map<number, (ok: boolean) => void>()
  private readonly lastOutward = new Map<string, number>()

  constructor(
    container: HTMLElement,
    private readonly options: FrameHostOptions,
  ) {
    this.storage = readStorage(options.storageKey)
    const text = options.boot.bundleText
    this.element = createWrapperFrame(options.origins, options.title, usesHostLibs(text), styleSheetsFor(text))
    window.addEventListener('message', this.onReady)
    container.appendChild(this.element)
  }

  /** The bundle's window: the one frame inside our wrapper. */
  private bundleWindow(): Window | null {
    try {
      return (this.element.contentWindow?.[0] as Window | undefined) ?? null
    } catch {
      return null
    }
  }

  private readonly onReady = (event: MessageEvent): void => {
    const source = this.bundleWindow()
    if (!source || event.source !== source || event.origin !== 'null') return
    const data = event.data as { type?: unknown; v?: unknown } | null
    if (!data || data.type !== 'vask-ext:ready' || data.v !== 1 || this.port) return
    window.removeEventListener('message', this.onReady)
    const channel = new MessageChannel()
    this.port = channel.port1
    this.port.onmessage = (e) => this.onMessage(e.data)
    source.postMessage({ type: 'vask-ext:init', v: 1 }, '*', [channel.port2])
    this.port.postMessage({ type: 'boot', mode: this.options.mode, ...this.options.boot, storage: { ...this.storage } })
  }

  private send(message: Record<string, unknown>): void {
    if (!this.closed) this.port?.postMessage(message)
  }

  private onMessage(raw: unknown): void {
    if (this.closed) return
    const message = readFrameMessage(raw)
    if (!message) return
    const o = this.options
    switch (message.type) {
      case 'mounted':
        return o.onMounted?.(message)
      case 'no-mount':
        return o.onNoMount?.()
      case 'mount-error':
        return o.onMountError?.(message.message)
      case 'script-error':
        return o.onScriptError?.(message.message)
      case 'unmounted':
        return this.unmounted?.()
      case 'api':
        return void this.proxy(message)
      case 'api-cancel':
        return this.inFlight.get(message.id)?.abort()
      case 'subscribe':
        return this.subscribe(message.sid, message.event)
      case 'unsubscribe':
        this.subscriptions.get(message.sid)?.()
        this.subscriptions.delete(message.sid)
        return
      case 'refresh-result':
        this.refreshes.get(message.rid)?.(message.ok)
        this.refreshes.delete(message.rid)
        return
      case 'focus-state':
        return o.onFocusState?.(message.editing)
      case 'open-external':
        return this.openExternal(message.url)
      case 'storage-set':
      case 'storage-remove':
        return this.store(message)
      case 'log':
        return console[message.level](`[ext:${o.boot.extensionId}]`, message.text)
      case 'download':
        if (this.userAsked('save a file')) saveBlob(message.blob, message.name)
        return
      case 'copy-text':
        if (this.userAsked('write the clipboard')) navigator.clipboard?.writeText(message.text).catch(() => {})
        return
      case 'hotkey':
        return this.hotkey(message)
    }
  }

  // The system browser, the Downloads folder and the clipboard are ways out of
  // the frame: only for the user working in it, each once a second.
  private userAsked(what: string): boolean {
    const now = Date.now()
    if (document.activeElement !== this.element || now - (this.lastOutward.get(what) ?? 0) < OUTWARD_INTERVAL_MS) {
      console.warn(`[ext:${this.options.boot.extensionId}] refused to ${what} without the user in the frame`)
      return false
    }
    this.lastOutward.set(what, now)
    return true
  }

  private openExternal(url: string): void {
    if (this.userAsked('open an address')) openExternal(url).catch(() => {})
  }

  // Keys typed in the frame never reach the page; the shortcuts the page owns are dispatched again there.
  private hotkey(key: Hotkey): void {
    if (document.activeElement !== this.element || !isForwardedHotkey(key)) return
    const init = {
      code: key.key,
      ctrlKey: key.ctrl,
      metaKey: key.meta,
      shiftKey: key.shift,
      altKey: key.alt,
      bubbles: true,
      cancelable: true,
    }
    document.body.dispatchEvent(new KeyboardEvent('keydown', init))
  }

  private subscribe(sid: number, event: string): void {
    // The preview hears no live data, whatever its frame asks.
    if (this.options.mode === 'preview' || this.subscriptions.has(sid)) return
    const stop = listenPrivate(tenantChannel(`extension.${this.options.boot.extensionId}`), `.extension.data.${event}`, (payload) =>
      this.send({ type: 'event', sid, payload: JSON.parse(JSON.stringify(payload)) }),
    )
    this.subscriptions.set(sid, stop)
  }

  private store(message: Extract<FrameMessage, { type: 'storage-set' | 'storage-remove' }>): void {
    const next = { ...this.storage }
    if (message.type === 'storage-set') next[message.key] = message.value
    else delete next[message.key]
    const text = JSON.stringify(next)
    if (text.length > STORAGE_QUOTA) return
    this.storage = next
    try {
      localStorage.setItem(this.options.storageKey, text)
    } catch {
      // A full page storage leaves the frame's copy in memory only.
    }
  }

  private async proxy(message: Extract<FrameMessage, { type: 'api' }>): Promise<void> {
    const { id } = message
    const fail = (status: number, text: string, extra: Record<string, unknown> = {}) =>
      this.send({ type: 'api-result', id, ok: false, status, data: null, message: text, ...extra })
    if (this.inFlight.has(id)) return
    if (this.inFlight.size >= MAX_IN_FLIGHT) return fail(0, 'Too many requests in flight')
    const mode = this.options.mode
    if (mode === 'preview') {
      return this.send({
        type: 'api-result',
        id,
        ok: true,
        status: 200,
        statusText: 'OK',
        data: previewAnswer(message.method),
        headers: {},
      })
    }
    const client = this.options.client
    let path: string
    try {
      if (!client) throw new RefusedRequest('no client')
      path = checkProxyPath(message.path, PROXY_BASES[mode], this.options.origins.workspace ?? location.origin)
    } catch (error) {
      return fail(0, error instanceof RefusedRequest ? error.message : 'Request refused')
    }
    const controller = new AbortController()
    this.inFlight.set(id, controller)
    try {
      const answer = await client.request({
        method: message.method,
        url: mode === 'studio' ? `/developer/proxy${path}` : path,
        params: message.params,
        data: message.data,
        headers: allowedHeaders(message.headers),
        responseType: message.responseType ?? 'json',
        signal: controller.signal,
      })
      const headers: Record<string, string> = {}
      for (const name of ['etag', 'content-type', 'content-disposition']) {
        const value = answer.headers?.[name]
        if (typeof value === 'string') headers[name] = value
      }
      this.send({ type: 'api-result', id, ok: true, status: answer.status, statusText: answer.statusText, data: answer.data, headers })
    } catch (error) {
      if (isAxiosError(error)) {
        fail(error.response?.status ?? 0, error.message, {
          data: error.response?.data ?? null,
          permissionDenied: error.isPermissionDenied === true,
          permissionCode: error.permissionCode,
          permissionMessage: error.permissionMessage,
        })
      } else fail(0, 'Request failed')
    } finally {
      this.inFlight.delete(id)
    }
  }

  /** Asks a mounted bundle to apply a live change: false when it could not (or did not answer in time). */
  refresh(event: unknown): Promise<boolean> {
    if (this.closed || !this.port) return Promise.resolve(false)
    const rid = this.nextRid++
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.refreshes.delete(rid)
        resolve(false)
      }, REFRESH_WAIT_MS)
      this.refreshes.set(rid, (ok) => {
        clearTimeout(timer)
        resolve(ok)
      })
      this.send({ type: 'refresh', rid, event: JSON.parse(JSON.stringify(event ?? null)) })
    })
  }

  /** Whether the bundle keeps itself current through subscriptions of its own. */
  hasSubscriptions(): boolean {
    return this.subscriptions.size > 0
  }

  /** Whether the user is typing in the bundle: its frame has the page's focus on an editable element. */
  isEditing(editing: boolean): boolean {
    return editing && document.activeElement === this.element
  }

  setTheme(theme: FrameBoot['theme']): void {
    this.send({ type: 'theme', ...theme })
  }

  /** Lets the bundle undo its mount, then removes the frame, whatever the bundle does. */
  async close(): Promise<void> {
    if (this.closed) return
    if (this.port) {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, UNMOUNT_WAIT_MS)
        this.unmounted = () => {
          clearTimeout(timer)
          resolve()
        }
        this.send({ type: 'unmount' })
      })
    }
    this.destroy()
  }

  /** Removes the frame at once. */
  destroy(): void {
    if (this.closed) return
    this.closed = true
    window.removeEventListener('message', this.onReady)
    for (const controller of this.inFlight.values()) controller.abort()
    this.inFlight.clear()
    for (const stop of this.subscriptions.values()) stop()
    this.subscriptions.clear()
    this.port?.close()
    this.port = null
    this.element.remove()
  }
}
