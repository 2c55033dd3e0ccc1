// The JSON body of a failed answer from the workspace server, and the reading
// of its markers. Every field is optional and may have any type on the wire.
import { isAxiosError } from 'axios'

export interface ServerErrorPayload {
  message?: unknown
  error?: unknown
  error_key?: unknown
  errors?: unknown
  code?: unknown
  requires_topup?: unknown
  balance_usd_cents?: unknown
  [field: string]: unknown
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)

/** The error body of a failed request, or null when there is no answer or it is not an object. */
export function errorPayload(error: unknown): ServerErrorPayload | null {
  if (!isAxiosError(error)) return null
  const data = error.response?.data
  return isObject(data) ? data : null
}

/** The server's own words for a failure: a non-empty `message`, else null. */
export function serverMessage(error: unknown): string | null {
  const message = errorPayload(error)?.message
  return typeof message === 'string' && message.trim() !== '' ? message : null
}

/** The `error` object's `code`, else the payload's `code`. */
export function errorCode(payload: ServerErrorPayload): unknown {
  return isObject(payload.error) && payload.error.code !== undefined ? payload.error.code : payload.code
}

const OUT_OF_CREDIT_WORDS = ['insufficient_credits', 'out_of_credit']

export function isOutOfCredit(payload: ServerErrorPayload): boolean {
  const { error, code } = payload
  if (typeof error === 'string' && OUT_OF_CREDIT_WORDS.includes(error)) return true
  if (code === 'OUT_OF_CREDIT') return true
  return isObject(error) && (error.code === 'OUT_OF_CREDIT' || error.reason === 'out_of_credit')
}
