// Auto-dismiss timers of toasts. Hovering pauses a timer and keeps what was
// left; leaving restarts it with the remainder.
import type { AppNotification } from '../stores/notifications'

export const TOAST_MS = 8000

/** Urgent toasts stay until the user acts on them. */
export const isUrgentToast = (n: AppNotification): boolean => n.type === 'urgent' || n.priority === 'high' || n.priority === 'critical'

interface Running {
  timer: ReturnType<typeof setTimeout> | null
  remaining: number
  startedAt: number
}

export class ToastTimers {
  private readonly running = new Map<string, Running>()

  constructor(
    private readonly onExpire: (id: string) => void,
    private readonly duration = TOAST_MS,
  ) {}

  start(id: string): void {
    if (this.running.has(id)) return
    const entry: Running = { timer: null, remaining: this.duration, startedAt: 0 }
    this.running.set(id, entry)
    this.arm(id, entry)
  }

  pause(id: string): void {
    const entry = this.running.get(id)
    if (!entry || entry.timer === null) return
    clearTimeout(entry.timer)
    entry.timer = null
    entry.remaining = Math.max(0, entry.remaining - (Date.now() - entry.startedAt))
  }

  resume(id: string): void {
    const entry = this.running.get(id)
    if (!entry || entry.timer !== null) return
    this.arm(id, entry)
  }

  clear(id: string): void {
    const entry = this.running.get(id)
    if (entry?.timer) clearTimeout(entry.timer)
    this.running.delete(id)
  }

  clearAll(): void {
    for (const id of [...this.running.keys()]) this.clear(id)
  }

  private arm(id: string, entry: Running): void {
    entry.startedAt = Date.now()
    entry.timer = setTimeout(() => {
      this.running.delete(id)
      this.onExpire(id)
    }, entry.remaining)
  }
}
