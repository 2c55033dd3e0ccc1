// Runs inside an extension's frame, before the bundle: takes the page's port
// once, builds the bundle's context over it, runs the bundle and forwards
// what the page must know. Everything the page does for the bundle goes over
// the port and is checked there; this side only keeps the bundle's contract.
// Types only from the page's side: the frame loads this as one classic script.
import type { FrameBoot } from '../frameHost'

type Message = { type: string; [field: string]: unknown }
type Boot = FrameBoot & { storage: Record<string, string>; mode?: string }

interface ExtensionObject {
  mount?: (el: HTMLElement, ctx: unknown) => void
  unmount?: (el: HTMLElement) => void
  refresh?: (el: HTMLElement, ctx: unknown, event: unknown) => unknown
  VERSION?: unknown
}

;(() => {
  // Only ever inside a sandboxed frame of the page: never in the page itself.
  if (self.origin !== 'null' || window.parent === window) return
  const top = window.top
  if (!top) return
  const host = document.getElementById('ext-host') as HTMLElement
  let port: MessagePort | null = null
  let booted = false
  let extension: ExtensionObject | null = null
  let context: Record<string, unknown> | null = null
  let nextId = 1
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>()
  const callbacks = new Map<number, (payload: unknown) => void>()

  const send = (message: Message, transfer: Transferable[] = []) => port?.postMessage(message, transfer)

  function applyTheme(theme: Boot['theme'] | undefined): void {
    if (!theme) return
    for (const [name, value] of Object.entries(theme.vars ?? {})) {
      if (name.startsWith('--ext-') && typeof value === 'string') host.style.setProperty(name, value)
    }
    host.style.color = 'var(--ext-text-primary)'
    document.documentElement.style.colorScheme = theme.colorScheme === 'dark' ? 'dark' : 'light'
  }

  // Requests are plain data on the way out; a body that cannot be cloned is sent as JSON.
  function plainData(data: unknown): unknown {
    if (data === undefined || data === null || typeof data !== 'object') return data
    if (data instanceof Blob || data instanceof ArrayBuffer) return data
    return JSON.parse(JSON.stringify(data))
  }

  function request(config: Record<string, unknown>): Promise<unknown> {
    const id = nextId++
    const method = String(config.method ?? 'get').toLowerCase()
    const message: Message = { type: 'api', id, method, path: config.url }
    if (config.params !== undefined) message.params = plainData(config.params)
    if (config.data !== undefined) message.data = plainData(config.data)
    if (config.headers !== undefined) message.headers = plainData(config.headers)
    if (config.responseType !== undefined) message.responseType = config.responseType
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject })
      const signal = config.signal as AbortSignal | undefined
      signal?.addEventListener('abort', () => {
        if (!pending.delete(id)) return
        send({ type: 'api-cancel', id })
        reject(Object.assign(new Error('canceled'), { name: 'CanceledError' }))
      })
      send(message)
    })
  }

  const withBody =
    (method: string) =>
    (url: string, data?: unknown, config: Record<string, unknown> = {}) =>
      request({ ...config, method, url, data })
  const withoutBody =
    (method: string) =>
    (url: string, config: Record<string, unknown> = {}) =>
      request({ ...config, method, url })
  const api = Object.freeze({
    request,
    get: withoutBody('get'),
    delete: withoutBody('delete'),
    post: withBody('post'),
    put: withBody('put'),
    patch: withBody('patch'),
    defaults: Object.freeze({ baseURL: '/api' }),
  })

  function storageShim(snapshot: Record<string, string>): Storage {
    const items = new Map(Object.entries(snapshot ?? {}))
    const shim = {
      get length() {
        return items.size
      },
      key: (i: number) => [...items.keys()][i] ?? null,
      getItem: (key: string) => items.get(String(key)) ?? null,
      setItem(key: string, value: string) {
        items.set(String(key), String(value))
        send({ type: 'storage-set', key: String(key), value: String(value) })
      },
      removeItem(key: string) {
        items.delete(String(key))
        send({ type: 'storage-remove', key: String(key) })
      },
      clear() {
        for (const key of [...items.keys()]) shim.removeItem(key)
      },
    }
    return shim as Storage
  }

  function openExternal(url: unknown): void {
    if (typeof url === 'string' && /^https?:/i.test(url)) send({ type: 'open-external', url })
  }

  function download(name: unknown, blob: unknown): void {
    if (blob instanceof Blob) send({ type: 'download', name: String(name ?? 'download'), blob })
  }

  function copyText(text: unknown): Promise<void> {
    send({ type: 'copy-text', text: String(text ?? '') })
    return Promise.resolve()
  }

  // Only keys held with a modifier can be the page's shortcuts; the page decides which are.
  function forwardHotkey(event: KeyboardEvent): void {
    if (!event.ctrlKey && !event.metaKey && !event.altKey) return
    if (/^(Control|Meta|Alt|Shift)/.test(event.code)) return
    send({ type: 'hotkey', key: event.code, ctrl: event.ctrlKey, meta: event.metaKey, shift: event.shiftKey, alt: event.altKey })
  }

  // The builder's preview has no credentials and no live data: its context
  // says so, and a missing text reads as the key's last part.
  function previewContext(boot: Boot): Record<string, unknown> {
    const texts = boot.texts ?? {}
    return {
      api,
      extensionId: boot.extensionId,
      tenant: boot.tenant,
      user: boot.user,
      token: null,
      dataModel: boot.dataModel ?? {},
      t: (key: string) => (typeof texts[key] === 'string' ? texts[key] : String(key).split('.').pop()!.replaceAll('_', ' ')),
      credentials: {},
      subscribe: () => () => {},
      host: { openExternal, download, copyText },
    }
  }

  // A failure the preview shows in its own frame, as text.
  function showFailure(label: string, message: string): void {
    const note = document.createElement('pre')
    note.setAttribute('data-ext-failure', '')
    note.style.cssText = 'white-space:pre-wrap;color:#b00020;font:13px monospace;margin:8px'
    note.textContent = label + message
    host.replaceChildren(note)
  }

  function buildContext(boot: Boot): Record<string, unknown> {
    if (boot.mode === 'preview') return previewContext(boot)
    const texts = boot.texts ?? {}
    return {
      api,
      extensionId: boot.extensionId,
      tenant: boot.tenant,
      user: boot.user,
      token: null,
      dataModel: boot.dataModel ?? null,
      credentials: { ...(boot.credentials ?? {}) },
      t: (key: string) => (typeof texts[key] === 'string' ? texts[key] : key),
      subscribe(event: string, cb: (payload: unknown) => void) {
        const sid = nextId++
        callbacks.set(sid, cb)
        send({ type: 'subscribe', sid, event })
        return () => {
          if (callbacks.delete(sid)) send({ type: 'unsubscribe', sid })
        }
      },
      host: { openExternal, download, copyText },
    }
  }

  function runBundle(text: string, catchThrow: boolean): Promise<ExtensionObject | null> {
    return new Promise((resolve, reject) => {
      delete (window as unknown as { AppExtension?: unknown }).AppExtension
      const url = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }))
      const script = document.createElement('script')
      script.src = url
      // A throw while the bundle is evaluated, told apart from the bundle's later errors by its file.
      let thrown: Error | null = null
      const onThrow = (event: ErrorEvent) => {
        if (!catchThrow || event.filename !== url || thrown) return
        thrown = new Error(event.error instanceof Error ? event.error.message : String(event.message ?? ''))
        event.preventDefault()
      }
      window.addEventListener('error', onThrow)
      const done = () => {
        window.removeEventListener('error', onThrow)
        script.remove()
        URL.revokeObjectURL(url)
      }
      script.onload = () => {
        done()
        if (thrown) return reject(thrown)
        resolve(((window as unknown as { AppExtension?: ExtensionObject }).AppExtension ?? null) as ExtensionObject | null)
      }
      script.onerror = () => {
        done()
        reject(new Error('The bundle did not load'))
      }
      document.head.appendChild(script)
    })
  }

  function isEditing(): boolean {
    const el = document.activeElement as HTMLElement | null
    if (!el || el === document.body) return false
    return /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName) || el.isContentEditable
  }

  async function boot(data: Boot): Promise<void> {
    applyTheme(data.theme)
    Object.defineProperty(window, 'localStorage', { value: storageShim(data.storage), configurable: true })
    window.open = ((url?: string | URL) => {
      openExternal(String(url ?? ''))
      return null
    }) as typeof window.open
    document.addEventListener('click', (event) => {
      const link = (event.target as Element | null)?.closest?.('a[target="_blank"]') as HTMLAnchorElement | null
      if (!link) return
      event.preventDefault()
      openExternal(link.href)
    })
    document.addEventListener('keydown', forwardHotkey, true)
    document.addEventListener('focusin', () => send({ type: 'focus-state', editing: isEditing() }))
    document.addEventListener('focusout', () => setTimeout(() => send({ type: 'focus-state', editing: isEditing() })))
    window.addEventListener('blur', () => send({ type: 'focus-state', editing: false }))
    const preview = data.mode === 'preview'
    try {
      extension = await runBundle(data.bundleText, preview)
    } catch (error) {
      const message = String((error as Error)?.message ?? '')
      if (preview) showFailure('Build error: ', message)
      send({ type: 'script-error', message })
      return
    }
    if (!extension || typeof extension.mount !== 'function') {
      send({ type: 'no-mount' })
      return
    }
    context = buildContext(data)
    try {
      extension.mount(host, context)
    } catch (error) {
      const message = error instanceof Error ? error.message : typeof error === 'string' ? error : ''
      if (preview) showFailure('Mount error: ', String(message))
      send({ type: 'mount-error', message: String(message) })
      return
    }
    send({
      type: 'mounted',
      version: typeof extension.VERSION === 'string' ? extension.VERSION : null,
      hasRefresh: typeof extension.refresh === 'function',
      hasUnmount: typeof extension.unmount === 'function',
    })
  }

  function onPortMessage(event: MessageEvent): void {
    const m = event.data as Message | null
    if (!m || typeof m.type !== 'string') return
    if (m.type === 'boot' && !booted) {
      booted = true
      void boot(m as unknown as Boot)
    } else if (m.type === 'api-result') {
      const call = pending.get(m.id as number)
      if (!call) return
      pending.delete(m.id as number)
      if (m.ok) call.resolve({ data: m.data, status: m.status, statusText: m.statusText, headers: m.headers ?? {} })
      else {
        const error = Object.assign(new Error(String(m.message ?? 'Request failed')), {
          response: { status: m.status, data: m.data },
          isPermissionDenied: m.permissionDenied === true,
          permissionCode: m.permissionCode,
          permissionMessage: m.permissionMessage,
        })
        call.reject(error)
      }
    } else if (m.type === 'event') {
      try {
        callbacks.get(m.sid as number)?.(m.payload)
      } catch (error) {
        console.error(error)
      }
    } else if (m.type === 'refresh') {
      let ok = false
      if (typeof extension?.refresh === 'function') {
        try {
          ok = extension.refresh(host, context, m.event) !== false
        } catch {
          ok = false
        }
      }
      send({ type: 'refresh-result', rid: m.rid, ok })
    } else if (m.type === 'theme') {
      applyTheme(m as unknown as Boot['theme'])
    } else if (m.type === 'unmount') {
      try {
        extension?.unmount?.(host)
      } catch {
        // The frame goes either way.
      }
      send({ type: 'unmounted' })
    }
  }

  // The handshake: the first init from the page's window, with its port; nothing after it.
  function onWindowMessage(event: MessageEvent): void {
    const m = event.data as Message | null
    if (port || event.source !== top || !m || m.type !== 'vask-ext:init' || m.v !== 1 || !event.ports[0]) return
    port = event.ports[0]
    window.removeEventListener('message', onWindowMessage)
    port.onmessage = onPortMessage
  }
  window.addEventListener('message', onWindowMessage)
  top.postMessage({ type: 'vask-ext:ready', v: 1 }, '*')
})()
