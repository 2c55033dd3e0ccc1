// What an extension frame may say over its port. Every message is checked
// against this table before the page acts on it; anything else is dropped.
import { MAX_PATH_LENGTH, PROXY_METHODS, type ProxyMethod } from './proxyPath'

export const RESPONSE_TYPES = ['json', 'text', 'blob', 'arraybuffer'] as const
export const LOG_LEVELS = ['log', 'info', 'warn', 'error'] as const
export const MAX_TEXT = 64 * 1024
export const MAX_STORAGE_VALUE = 256 * 1024
export const MAX_DOWNLOAD = 8 * 1024 * 1024
export const MAX_COPY = 1024 * 1024

export type FrameMessage =
  | { type: 'mounted'; version: string | null; hasRefresh: boolean; hasUnmount: boolean }
  | { type: 'no-mount' }
  | { type: 'mount-error'; message: string }
  | { type: 'script-error'; message: string }
  | { type: 'unmounted' }
  | {
      type: 'api'
      id: number
      method: ProxyMethod
      path: string
      params?: Record<string, unknown>
      data?: unknown
      headers?: Record<string, unknown>
      responseType?: (typeof RESPONSE_TYPES)[number]
    }
  | { type: 'api-cancel'; id: number }
  | { type: 'subscribe'; sid: number; event: string }
  | { type: 'unsubscribe'; sid: number }
  | { type: 'refresh-result'; rid: number; ok: boolean }
  | { type: 'focus-state'; editing: boolean }
  | { type: 'open-external'; url: string }
  | { type: 'storage-set'; key: string; value: string }
  | { type: 'storage-remove'; key: string }
  | { type: 'log'; level: (typeof LOG_LEVELS)[number]; text: string }
  | { type: 'download'; name: string; blob: Blob }
  | { type: 'copy-text'; text: string }
  | { type: 'hotkey'; key: string; ctrl: boolean; meta: boolean; shift: boolean; alt: boolean }

type Plain = Record<string, unknown>
const isPlain = (v: unknown): v is Plain => !!v && typeof v === 'object' && Object.getPrototypeOf(v) === Object.prototype
const isId = (v: unknown): v is number => Number.isSafeInteger(v) && (v as number) >= 0
const isText = (v: unknown, max = MAX_TEXT): v is string => typeof v === 'string' && v.length <= max
const oneOf = <T extends string>(list: readonly T[], v: unknown): v is T => typeof v === 'string' && (list as readonly string[]).includes(v)

/** The message as the page may act on it, or null. */
export function readFrameMessage(raw: unknown): FrameMessage | null {
  if (!isPlain(raw) || typeof raw.type !== 'string') return null
  const m = raw
  switch (m.type) {
    case 'mounted':
      return {
        type: 'mounted',
        version: typeof m.version === 'string' && m.version.length <= 100 ? m.version : null,
        hasRefresh: m.hasRefresh === true,
        hasUnmount: m.hasUnmount === true,
      }
    case 'no-mount':
    case 'unmounted':
      return { type: m.type }
    case 'mount-error':
    case 'script-error':
      return { type: m.type, message: isText(m.message) ? m.message : '' }
    case 'api': {
      if (!isId(m.id) || !oneOf(PROXY_METHODS, m.method) || !isText(m.path, MAX_PATH_LENGTH)) return null
      if (m.params !== undefined && !isPlain(m.params)) return null
      if (m.headers !== undefined && !isPlain(m.headers)) return null
      if (m.responseType !== undefined && !oneOf(RESPONSE_TYPES, m.responseType)) return null
      return {
        type: 'api',
        id: m.id,
        method: m.method,
        path: m.path,
        ...(m.params !== undefined && { params: m.params }),
        ...(m.data !== undefined && { data: m.data }),
        ...(m.headers !== undefined && { headers: m.headers }),
        ...(m.responseType !== undefined && { responseType: m.responseType }),
      }
    }
    case 'api-cancel':
      return isId(m.id) ? { type: 'api-cancel', id: m.id } : null
    case 'subscribe':
      return isId(m.sid) && typeof m.event === 'string' && /^[a-z][a-z0-9_]{0,39}$/.test(m.event)
        ? { type: 'subscribe', sid: m.sid, event: m.event }
        : null
    case 'unsubscribe':
      return isId(m.sid) ? { type: 'unsubscribe', sid: m.sid } : null
    case 'refresh-result':
      return isId(m.rid) && typeof m.ok === 'boolean' ? { type: 'refresh-result', rid: m.rid, ok: m.ok } : null
    case 'focus-state':
      return typeof m.editing === 'boolean' ? { type: 'focus-state', editing: m.editing } : null
    case 'open-external':
      return isText(m.url, 4096) ? { type: 'open-external', url: m.url } : null
    case 'storage-set':
      return isText(m.key, 200) && m.key !== '' && isText(m.value, MAX_STORAGE_VALUE)
        ? { type: 'storage-set', key: m.key, value: m.value }
        : null
    case 'storage-remove':
      return isText(m.key, 200) && m.key !== '' ? { type: 'storage-remove', key: m.key } : null
    case 'log':
      return oneOf(LOG_LEVELS, m.level) && typeof m.text === 'string'
        ? { type: 'log', level: m.level, text: m.text.slice(0, MAX_TEXT) }
        : null
    case 'download':
      return isText(m.name, 255) && m.blob instanceof Blob && m.blob.size <= MAX_DOWNLOAD
        ? { type: 'download', name: m.name, blob: m.blob }
        : null
    case 'copy-text':
      return isText(m.text, MAX_COPY) ? { type: 'copy-text', text: m.text } : null
    case 'hotkey':
      return typeof m.key === 'string' &&
        /^[A-Za-z0-9]{1,20}$/.test(m.key) &&
        [m.ctrl, m.meta, m.shift, m.alt].every((v) => typeof v === 'boolean')
        ? { type: 'hotkey', key: m.key, ctrl: m.ctrl as boolean, meta: m.meta as boolean, shift: m.shift as boolean, alt: m.alt as boolean }
        : null
    default:
      return null
  }
}
