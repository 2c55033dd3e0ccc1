// The lock screen's password check and its three outcomes.
import { isAxiosError } from 'axios'
import { api } from '../../core/http/api'

export type UnlockResult = 'ok' | 'wrong' | 'expired' | 'unavailable'

export const UNLOCK_MESSAGES: Record<Exclude<UnlockResult, 'ok'>, string> = {
  wrong: 'inactivity_lock.wrongPassword',
  expired: 'inactivity_lock.sessionExpired',
  unavailable: 'inactivity_lock.unavailable',
}

export async function confirmPassword(password: string): Promise<UnlockResult> {
  try {
    await api.post('/auth/confirm-password', { password })
    return 'ok'
  } catch (error) {
    const status = isAxiosError(error) ? error.response?.status : undefined
    if (status === 422) return 'wrong'
    if (status === 401) return 'expired'
    return 'unavailable'
  }
}

/** First letters of the words of the name, else of the e-mail; at most two, upper case. */
export function initialsOf(name: unknown, email: unknown): string {
  const source = typeof name === 'string' && name.trim() ? name : typeof email === 'string' ? email : ''
  return source
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => word[0]!.toUpperCase())
    .join('')
}
