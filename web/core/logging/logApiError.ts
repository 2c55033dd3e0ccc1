// One line for a failed server call: what was asked and what the server said.
// The request's headers (the bearer) and body (passwords, codes) never appear.
import { isAxiosError } from 'axios'
import { describeError } from './describeError'
import { redactUrl } from './redact'

export function apiErrorText(error: unknown): string {
  if (!isAxiosError(error)) return describeError(error)
  const method = (error.config?.method ?? 'get').toUpperCase()
  const path = redactUrl(error.config?.url ?? '').split('?')[0]
  const status = error.response?.status ?? error.code ?? 'no answer'
  const body = error.response?.data as { message?: unknown } | undefined
  const message = typeof body?.message === 'string' && body.message ? body.message : error.message
  return `${method} ${path} → ${status}: ${redactUrl(message)}`
}

export function logApiError(prefix: string, error: unknown, level: 'error' | 'warn' = 'error'): void {
  console[level](prefix, apiErrorText(error))
}

/** True for a refusal by the server (403), however the client marked it. */
export function isPermissionDenied(error: unknown): boolean {
  if (typeof error === 'object' && error !== null && (error as { isPermissionDenied?: unknown }).isPermissionDenied === true) {
    return true
  }
  return isAxiosError(error) && error.response?.status === 403
}
