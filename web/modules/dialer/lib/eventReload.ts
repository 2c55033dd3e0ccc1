// A reload asked for by a stream of realtime events: it waits for a quiet
// moment of `quietMs` after the last event, and keeps at most one request in
// flight with one more queued behind it.
import { coalescedReload } from '@core/http/coalescedReload'

export interface EventReload {
  (): void
  stop(): void
}

export function eventReload(run: () => Promise<unknown>, quietMs: number): EventReload {
  const request = coalescedReload(run, 0)
  let timer: ReturnType<typeof setTimeout> | null = null
  let stopped = false
  const ask = () => {
    if (stopped) return
    if (timer !== null) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = null
      if (!stopped) request()
    }, quietMs)
  }
  return Object.assign(ask, {
    stop() {
      stopped = true
      if (timer !== null) clearTimeout(timer)
      timer = null
    },
  })
}
