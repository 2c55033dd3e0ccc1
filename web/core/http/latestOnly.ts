// Lookups driven by typing or by a selection: only the answer to the latest
// input may apply. Each new call aborts the one before it, and an older answer
// that still arrives is reported as stale instead of being handed over.

/** What a superseded call resolves to. */
export const STALE: unique symbol = Symbol('stale answer')

export interface LatestOnly<A extends unknown[], T> {
  /** Resolves the answer, or `STALE` once a newer call has started; only the latest call's failure rejects. */
  (...args: A): Promise<T | typeof STALE>
  /** Aborts the call in flight; its answer will be stale. */
  cancel(): void
}

export function latestOnly<A extends unknown[], T>(run: (signal: AbortSignal, ...args: A) => Promise<T>): LatestOnly<A, T> {
  let current: AbortController | null = null

  const call = async (...args: A): Promise<T | typeof STALE> => {
    current?.abort()
    const mine = new AbortController()
    current = mine
    try {
      const answer = await run(mine.signal, ...args)
      return current === mine ? answer : STALE
    } catch (error) {
      if (current !== mine) return STALE
      throw error
    } finally {
      if (current === mine && !mine.signal.aborted) current = null
    }
  }
  return Object.assign(call, {
    cancel() {
      current?.abort()
      current = null
    },
  })
}
