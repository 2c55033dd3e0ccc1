// An extension view's own handling of its records' live changes: one refresh
// per burst, the last event winning, held back while the user types in the
// bundle, and no remount for a bundle that keeps itself current.

export const LIVE_QUIET_MS = 1000

/** The explorer index a record change touches: "ext_travel_planner_requests" is "planner_requests". */
export function liveIndexName(payload: unknown, extensionId: string): string {
  const table = (payload as { table?: unknown } | null)?.table
  if (typeof table === 'string' && table.startsWith('ext_')) {
    const rest = table.slice(4)
    const cut = rest.indexOf('_')
    if (cut !== -1) return rest.slice(cut + 1)
  }
  return extensionId.replace(/^ext_/, '')
}

export interface LiveTarget {
  mounted(): boolean
  hasRefresh(): boolean
  hasSubscriptions(): boolean
  refresh(event: unknown): Promise<boolean>
  isEditing(): boolean
  remount(): void
}

export function createLiveRefresh(target: LiveTarget, quietMs = LIVE_QUIET_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null
  let pending: unknown = null
  let deferred: { event: unknown } | null = null

  async function fire(): Promise<void> {
    timer = null
    const event = pending
    if (!target.mounted()) return
    if (target.hasSubscriptions() && !target.hasRefresh()) return
    if (target.hasRefresh() && (await target.refresh(event))) return
    if (target.isEditing()) {
      deferred = { event }
      return
    }
    target.remount()
  }

  function schedule(event: unknown): void {
    pending = event
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => void fire(), quietMs)
  }

  return {
    schedule,
    /** The focus left the bundle: a change held back for it goes ahead. */
    focusLeft(): void {
      if (!deferred) return
      const { event } = deferred
      deferred = null
      schedule(event)
    },
    stop(): void {
      if (timer) clearTimeout(timer)
      timer = null
      deferred = null
    },
  }
}
