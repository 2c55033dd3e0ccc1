// The message to show for a failed call. Server texts come back as plain text;
// views render them as text, never as markup. Three body shapes are on the
// wire: `errors` as a map of field messages or as a list of {message}, and
// `error` as a text, as {message} or inside `data`.
import { errorPayload } from './serverError'

export type Translate = (key: string) => string

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)

const messageOf = (value: unknown): string | null =>
  text(value) ?? (typeof value === 'object' && value !== null ? text((value as { message?: unknown }).message) : null)

function firstFieldMessage(errors: unknown): string | null {
  if (Array.isArray(errors)) return messageOf(errors[0])
  if (typeof errors !== 'object' || errors === null) return null
  const first = Object.values(errors)[0]
  return Array.isArray(first) && typeof first[0] === 'string' ? first[0] : null
}

const nestedError = (data: unknown): string | null =>
  typeof data === 'object' && data !== null ? messageOf((data as { error?: unknown }).error) : null

export function apiErrorMessage(error: unknown, translate: Translate | null | undefined, fallbackKey: string): string {
  const fallback = () => (translate ? translate(fallbackKey) : fallbackKey)
  const payload = errorPayload(error)
  if (!payload) return fallback()
  if (translate && text(payload.error_key)) return translate(payload.error_key as string)
  return messageOf(payload.error) ?? nestedError(payload.data) ?? text(payload.message) ?? firstFieldMessage(payload.errors) ?? fallback()
}

export default apiErrorMessage
