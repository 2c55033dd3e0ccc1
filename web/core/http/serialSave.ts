// Saves that send a whole list or map. One request is in flight at a time;
// whatever is asked for meanwhile is sent once it returns, and only the latest
// state, so an older list can never land after a newer one. Typed values wait
// for a quiet moment first.
import { ref, readonly } from 'vue'

export const TYPING_QUIET_MS = 500

interface Waiter {
  resolve(): void
  reject(error: unknown): void
}

export interface SaveOptions {
  /** A typed value: sent after `quietMs` without a newer one. */
  typed?: boolean
}

export function serialSave<T>(send: (state: T) => Promise<unknown>, { quietMs = TYPING_QUIET_MS } = {}) {
  const busy = ref(false)
  let queued: { state: T; waiters: Waiter[] } | null = null
  let typed: { state: T; waiters: Waiter[] } | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let running: Promise<void> | null = null

  function stopTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  async function pump() {
    busy.value = true
    try {
      while (queued) {
        const batch = queued
        queued = null
        try {
          await send(batch.state)
          for (const w of batch.waiters) w.resolve()
        } catch (error) {
          for (const w of batch.waiters) w.reject(error)
        }
      }
    } finally {
      running = null
      busy.value = typed !== null
    }
  }

  function enqueue(state: T, waiters: Waiter[]) {
    queued = { state, waiters: [...(queued?.waiters ?? []), ...waiters] }
    running ??= pump()
  }

  function releaseTyped() {
    stopTimer()
    if (!typed) return
    const { state, waiters } = typed
    typed = null
    enqueue(state, waiters)
  }

  /** Resolves once this state, or a newer one, is saved; rejects when the request carrying it fails. */
  function save(state: T, options: SaveOptions = {}): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const waiter = { resolve, reject }
      if (options.typed) {
        stopTimer()
        typed = { state, waiters: [...(typed?.waiters ?? []), waiter] }
        busy.value = true
        timer = setTimeout(releaseTyped, quietMs)
        return
      }
      // A direct save is newer than a typed value still waiting.
      const earlier = typed?.waiters ?? []
      stopTimer()
      typed = null
      enqueue(state, [...earlier, waiter])
    })
  }

  /** Sends a waiting typed value now and resolves once nothing is left to send. */
  async function flush(): Promise<void> {
    releaseTyped()
    while (running) await running
  }

  return { save, flush, busy: readonly(busy) }
}
