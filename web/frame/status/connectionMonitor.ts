// Watches the workspace server's health through every request of the global
// client: three server failures within 30 s turn on the outage overlay, which
// then re-checks the server every 15 s until it answers. Slow answers raise a
// short-lived bar. Quiet during the first 20 s and while the user snoozed it.
import { reactive } from 'vue'
import { isAxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios'

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Leaves the request out of the connection status (the status checks themselves). */
    vaskSkipServerCheck?: boolean
    /** When the request was sent, for the slow-answer bar. */
    vaskSentAt?: number
  }
}

export const FAILURE_WINDOW_MS = 30_000
export const FAILURES_FOR_OUTAGE = 3
export const START_GRACE_MS = 20_000
export const OUTAGE_SNOOZE_MS = 120_000
export const RECHECK_MS = 15_000
export const CHECK_TIMEOUT_MS = 8000
export const SLOW_REQUEST_MS = 5000
export const SLOW_BAR_MS = 15_000
export const SLOW_SNOOZE_MS = 120_000

/** Statuses that say the server, not the request, is in trouble. */
export function isServerFailure(status: number | undefined, path: string): boolean {
  if (!status) return true
  if (status >= 500) return true
  return status === 403 && !path.includes('/auth') && !path.includes('broadcasting/auth')
}

export interface ConnectionState {
  offline: boolean
  outage: boolean
  checking: boolean
  slow: boolean
}

export class ConnectionMonitor {
  readonly state: ConnectionState = reactive({ offline: false, outage: false, checking: false, slow: false })
  private failures: number[] = []
  private readonly startedAt: number
  private outageSnoozedUntil = 0
  private slowSnoozedUntil = 0
  private recheck: ReturnType<typeof setTimeout> | null = null
  private slowTimer: ReturnType<typeof setTimeout> | null = null
  private detach: (() => void) | null = null

  constructor(
    private readonly client: AxiosInstance,
    private readonly now: () => number = Date.now,
  ) {
    this.startedAt = now()
  }

  /** Hooks into the client and the browser's connection events. */
  attach(): void {
    if (this.detach) return
    const request = this.client.interceptors.request.use((config: InternalAxiosRequestConfig) => {
      config.vaskSentAt = this.now()
      return config
    })
    const response = this.client.interceptors.response.use(
      (answer) => {
        this.observe(answer.config, answer.status)
        return answer
      },
      (error: unknown) => {
        if (isAxiosError(error) && error.config) this.observe(error.config, error.response?.status)
        throw error
      },
    )
    const offline = () => this.setOffline(true)
    const online = () => this.setOffline(false)
    window.addEventListener('offline', offline)
    window.addEventListener('online', online)
    this.state.offline = typeof navigator !== 'undefined' && navigator.onLine === false
    this.detach = () => {
      this.client.interceptors.request.eject(request)
      this.client.interceptors.response.eject(response)
      window.removeEventListener('offline', offline)
      window.removeEventListener('online', online)
    }
  }

  dispose(): void {
    this.detach?.()
    this.detach = null
    if (this.recheck) clearTimeout(this.recheck)
    if (this.slowTimer) clearTimeout(this.slowTimer)
    this.recheck = this.slowTimer = null
  }

  observe(config: InternalAxiosRequestConfig, status: number | undefined): void {
    if (config.vaskSkipServerCheck) return
    if (typeof config.vaskSentAt === 'number' && this.now() - config.vaskSentAt > SLOW_REQUEST_MS) this.showSlow()
    const path = config.url ?? ''
    if (status !== undefined && status > 0 && !isServerFailure(status, path)) {
      this.failures = []
      return
    }
    if (!isServerFailure(status, path)) return
    this.recordFailure()
  }

  setOffline(offline: boolean): void {
    this.state.offline = offline
    if (offline) {
      this.state.slow = false
      return
    }
    void this.check()
  }

  /** The overlay's close button: no outage overlay for two minutes. */
  snoozeOutage(): void {
    this.outageSnoozedUntil = this.now() + OUTAGE_SNOOZE_MS
    this.failures = []
    this.endOutage()
  }

  closeSlowBar(): void {
    this.state.slow = false
    this.slowSnoozedUntil = this.now() + SLOW_SNOOZE_MS
    if (this.slowTimer) clearTimeout(this.slowTimer)
    this.slowTimer = null
  }

  /** Asks the server once; any answer below 500 ends the outage. */
  async check(): Promise<void> {
    if (this.state.checking) return
    this.state.checking = true
    let healthy: boolean
    try {
      await this.client.get('/api/user', { timeout: CHECK_TIMEOUT_MS, vaskSkipServerCheck: true })
      healthy = true
    } catch (error) {
      const status = isAxiosError(error) ? error.response?.status : undefined
      healthy = typeof status === 'number' && status >= 1 && status <= 499
    } finally {
      this.state.checking = false
    }
    if (healthy) {
      this.failures = []
      this.endOutage()
    } else if (this.state.outage) {
      this.scheduleCheck()
    }
  }

  private recordFailure(): void {
    const at = this.now()
    this.failures = [...this.failures.filter((t) => at - t < FAILURE_WINDOW_MS), at]
    if (this.state.outage || this.failures.length < FAILURES_FOR_OUTAGE) return
    if (at - this.startedAt <= START_GRACE_MS || at < this.outageSnoozedUntil) return
    this.state.outage = true
    this.scheduleCheck()
  }

  private scheduleCheck(): void {
    if (this.recheck) clearTimeout(this.recheck)
    this.recheck = setTimeout(() => {
      this.recheck = null
      void this.check()
    }, RECHECK_MS)
  }

  private endOutage(): void {
    this.state.outage = false
    if (this.recheck) clearTimeout(this.recheck)
    this.recheck = null
  }

  private showSlow(): void {
    const at = this.now()
    if (this.state.offline || at - this.startedAt <= START_GRACE_MS || at < this.slowSnoozedUntil) return
    this.state.slow = true
    if (this.slowTimer) clearTimeout(this.slowTimer)
    this.slowTimer = setTimeout(() => {
      this.slowTimer = null
      this.state.slow = false
    }, SLOW_BAR_MS)
  }
}
