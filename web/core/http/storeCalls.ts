// The shapes every area store's requests share: unwrapping `{data}` answers,
// and changes or reads whose failure is logged once and passed on.
import { logApiError } from '../logging/logApiError'

/** The answer's `data`, or the answer itself when it is not wrapped. */
export const dataOf = <T>(body: unknown): T => ((body as { data?: T } | null)?.data ?? body) as T

/** The value when it is a list, else an empty one. */
export const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])

/** Runs a change with `saving` set; a failure is logged and passed on. */
export async function changing<T>(store: { saving: boolean }, what: string, run: () => Promise<T>): Promise<T> {
  store.saving = true
  try {
    return await run()
  } catch (error) {
    logApiError(`Failed to ${what}:`, error)
    throw error
  } finally {
    store.saving = false
  }
}

/** A read whose failure is logged and passed on. */
export async function reading<T>(what: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run()
  } catch (error) {
    logApiError(`Failed to ${what}:`, error)
    throw error
  }
}
