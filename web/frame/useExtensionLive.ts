// A module view's live changes: the module's tenant channel, only the tables
// the view cares about, handed over as one batch once a burst has settled.
import { getCurrentInstance, onBeforeUnmount } from 'vue'
import { echo, tenantChannel, type EchoChannel } from './realtime'

export interface ExtensionChange {
  table: string
  record_id?: unknown
  record?: unknown
  [field: string]: unknown
}

export const LIVE_EVENTS = ['.extension.data.created', '.extension.data.updated', '.extension.data.deleted'] as const
export const ATTACH_RETRY_MS = 500
export const ATTACH_TRIES = 40

export function useExtensionLive(
  moduleKey: string,
  tables: string | string[],
  handler: (changes: ExtensionChange[]) => unknown,
  options: { debounceMs?: number } = {},
): void {
  const wanted = new Set(Array.isArray(tables) ? tables : [tables])
  const quiet = options.debounceMs ?? 400
  let pending: ExtensionChange[] = []
  let timer: ReturnType<typeof setTimeout> | null = null
  let retry: ReturnType<typeof setInterval> | null = null
  let channel: EchoChannel | null = null
  let stopped = false

  async function deliver(): Promise<void> {
    timer = null
    const batch = pending
    pending = []
    try {
      await handler(batch)
    } catch (error) {
      console.warn(`[useExtensionLive:${moduleKey}] change handler failed:`, error)
    }
  }

  function onChange(payload: unknown): void {
    const change = payload as ExtensionChange | null
    if (!change || typeof change.table !== 'string' || !wanted.has(change.table)) return
    pending.push(change)
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => void deliver(), quiet)
  }

  function attach(): boolean {
    const client = echo()
    if (!client || stopped) return false
    channel = client.private(tenantChannel(`extension.${moduleKey}`))
    for (const event of LIVE_EVENTS) channel.listen(event, onChange)
    return true
  }

  if (!attach()) {
    let tries = 0
    retry = setInterval(() => {
      tries++
      if (attach() || tries >= ATTACH_TRIES) {
        clearInterval(retry!)
        retry = null
      }
    }, ATTACH_RETRY_MS)
  }

  const stop = () => {
    stopped = true
    if (timer) clearTimeout(timer)
    timer = null
    pending = []
    if (retry) clearInterval(retry)
    retry = null
    // The channel stays joined: other views may listen on it too.
    if (channel) for (const event of LIVE_EVENTS) channel.stopListening(event, onChange)
    channel = null
  }
  if (getCurrentInstance()) onBeforeUnmount(stop)
}
