// A failed request as one short line. Raw axios errors carry the request's
// headers, the bearer token among them, so they are never logged whole.
import { isAxiosError } from 'axios'
import { redactUrl } from './redact'

export function describeError(error: unknown): string {
  if (isAxiosError(error)) {
    const method = (error.config?.method ?? 'get').toUpperCase()
    const path = redactUrl(error.config?.url ?? '').split('?')[0]
    const status = error.response?.status
    return `${method} ${path} → ${status ?? error.code ?? 'no answer'}: ${redactUrl(error.message)}`
  }
  if (error instanceof Error) return redactUrl(error.message)
  return redactUrl(String(error))
}
