// Locks the screen after a stretch without input. Activity restarts the
// timer; a manual lock comes at once. Disabling lifts an automatic lock but
// never a manual one.
export const ACTIVITY_EVENTS = ['mousedown', 'keydown', 'touchstart', 'scroll'] as const

export interface LockSettings {
  enabled: boolean
  minutes: number
}

export interface InactivityTimerHooks {
  lock(manual: boolean): void
  unlock(): void
  isLocked(): boolean
  isManual(): boolean
}

export class InactivityTimer {
  private settings: LockSettings = { enabled: false, minutes: 10 }
  private timer: ReturnType<typeof setTimeout> | null = null
  private listening = false
  private readonly onActivity = () => this.restart()

  constructor(
    private readonly hooks: InactivityTimerHooks,
    private readonly target: Document = document,
  ) {}

  get current(): LockSettings {
    return { ...this.settings }
  }

  configure(update: Partial<LockSettings>): void {
    const wasEnabled = this.settings.enabled
    if (typeof update.enabled === 'boolean') this.settings.enabled = update.enabled
    if (typeof update.minutes === 'number' && Number.isFinite(update.minutes) && update.minutes > 0) this.settings.minutes = update.minutes
    if (!this.settings.enabled) {
      this.stopListening()
      if (wasEnabled && this.hooks.isLocked() && !this.hooks.isManual()) this.hooks.unlock()
      return
    }
    if (!this.hooks.isLocked()) {
      this.startListening()
      this.restart()
    }
  }

  lockNow(): void {
    this.clearTimer()
    this.stopListening()
    this.hooks.lock(true)
  }

  /** After a successful unlock: watch for inactivity again. */
  unlocked(): void {
    if (!this.settings.enabled) return
    this.startListening()
    this.restart()
  }

  dispose(): void {
    this.clearTimer()
    this.stopListening()
  }

  private restart(): void {
    this.clearTimer()
    if (!this.settings.enabled || this.hooks.isLocked()) return
    this.timer = setTimeout(() => {
      this.timer = null
      this.stopListening()
      this.hooks.lock(false)
    }, this.settings.minutes * 60_000)
  }

  private clearTimer(): void {
    if (this.timer) clearTimeout(this.timer)
    this.timer = null
  }

  private startListening(): void {
    if (this.listening) return
    this.listening = true
    // Scrolls of inner elements do not bubble; capture sees them.
    for (const event of ACTIVITY_EVENTS) this.target.addEventListener(event, this.onActivity, { capture: true, passive: true })
  }

  private stopListening(): void {
    if (!this.listening) return
    this.listening = false
    for (const event of ACTIVITY_EVENTS) this.target.removeEventListener(event, this.onActivity, { capture: true })
  }
}
