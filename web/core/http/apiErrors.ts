// The message to show for a failed call. Server texts come back as plain text;
// views render them as text, never as markup.
import { errorPayload } from './serverError'

export type Translate = (key: string) => string

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null)

function firstFieldMessage(errors: unknown): string | null {
  if (typeof errors !== 'object' || errors === null || Array.isArray(errors)) return null
  const first = Object.values(errors)[0]
  return Array.isArray(first) && typeof first[0] === 'string' ? first[0] : null
}

export function apiErrorMessage(error: unknown, translate: Translate | null | undefined, fallbackKey: string): string {
  const fallback = () => (translate ? translate(fallbackKey) : fallbackKey)
  const payload = errorPayload(error)
  if (!payload) return fallback()
  if (translate && text(payload.error_key)) return translate(payload.error_key as string)
  return text(payload.error) ?? text(payload.message) ?? firstFieldMessage(payload.errors) ?? fallback()
}

export default apiErrorMessage
