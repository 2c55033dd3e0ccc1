// Module widget scripts run only when the workspace server vouches for them:
// the structure entry's widget definition carries an SRI digest
// ("sha384-<base64>") of the file. The file is fetched as bytes, hashed, and
// exactly those bytes run; anything unvouched, mismatched or page-like is
// refused.
import { api } from '../../core/http/api'
import { apiPath } from '../../core/http/apiPath'
import { matchesIntegrity } from '../../core/security/integrity'

/** The global a widget script defines: {mount(element, context), unmount?(element)}. */
export const WIDGET_GLOBAL = 'VaskWidget'

export interface WidgetContext {
  api: typeof api
  extensionId: string
  entityCount: number
  accentColor: string
  t: (key: string, params?: Record<string, unknown>) => string
  isDark: boolean
}

export interface WidgetObject {
  mount(element: HTMLElement, context: WidgetContext): void
  unmount?(element: HTMLElement): void
}

/** A file name that stays one path segment, also once decoded. */
export function isSafeWidgetFile(name: unknown): name is string {
  if (typeof name !== 'string' || name === '' || name.length > 200) return false
  let decoded: string
  try {
    decoded = decodeURIComponent(name)
  } catch {
    return false
  }
  return ![name, decoded].some((n) => n.includes('/') || n.includes('\\') || n.includes('..') || /%2e|%2f|%5c/i.test(n))
}

function asArrayBuffer(data: unknown): ArrayBuffer | null {
  if (data instanceof ArrayBuffer) return data
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice().buffer
  return null
}

function isWidgetObject(value: unknown): value is WidgetObject {
  return typeof value === 'object' && value !== null && typeof (value as WidgetObject).mount === 'function'
}

type WidgetWindow = Window & Record<string, unknown>

/**
 * Runs a script and takes the widget object it defines, in one synchronous
 * step: two widgets loading at once must not read each other's object.
 */
function runAndCapture(source: string): WidgetObject | null {
  const global = window as unknown as WidgetWindow
  delete global[WIDGET_GLOBAL]
  let failed = false
  const onError = () => {
    failed = true
  }
  window.addEventListener('error', onError)
  const script = document.createElement('script')
  script.textContent = source
  try {
    document.head.appendChild(script)
  } finally {
    script.remove()
    window.removeEventListener('error', onError)
  }
  const widget = global[WIDGET_GLOBAL]
  delete global[WIDGET_GLOBAL]
  return !failed && isWidgetObject(widget) ? widget : null
}

/** Fetches, checks and runs a module's widget script; null when it may not or cannot run. */
export async function loadWidgetScript(moduleId: string, file: string, integrity: unknown): Promise<WidgetObject | null> {
  if (typeof integrity !== 'string' || integrity === '' || !isSafeWidgetFile(file) || !moduleId) return null
  let bytes: ArrayBuffer | null
  try {
    const answer = await api.get<unknown>(apiPath`/client/extensions/${moduleId}/file/${file}`, {
      responseType: 'arraybuffer',
    })
    bytes = asArrayBuffer(answer.data)
  } catch {
    return null
  }
  if (!bytes || !(await matchesIntegrity(bytes, integrity))) return null
  const source = new TextDecoder().decode(bytes)
  if (/^\s*</.test(source)) return null
  return runAndCapture(source)
}
