// Stops a caller that keeps firing a failing request: after enough failures of
// one endpoint in a short window, further requests to it are refused without
// touching the network for a while, longer at each trip. Records are shared by
// every client the guard is installed on and live for the page's life.
import { AxiosError, isAxiosError, isCancel, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios'
import { redactUrl } from '../logging/redact'

declare module 'axios' {
  interface AxiosError {
    /** The guard refused the request; nothing was sent. */
    isFloodGuarded?: boolean
  }
}

export const FLOOD_GUARD = Object.freeze({
  threshold: 8,
  windowMs: 10_000,
  firstPauseMs: 10_000,
  maxPauseMs: 120_000,
  forgetAfterMs: 300_000,
})

export const FLOOD_GUARD_EVENT = 'vask:flood-guard-tripped'

export interface FloodGuardTrip {
  endpoint: string
  cooldownMs: number
  trip: number
}

interface GuardRecord {
  failures: number[]
  openUntil: number
  trips: number
  lastSeen: number
}

const records = new Map<string, GuardRecord>()

/** Method and path as the caller wrote them: no base address, no query. */
export function floodGuardKey(config: Pick<InternalAxiosRequestConfig, 'method' | 'url'>): string {
  const method = (config.method ?? 'get').toUpperCase()
  const path = (config.url ?? '').split('?')[0]
  return `${method} ${path}`
}

function refuse(config: InternalAxiosRequestConfig, key: string, openUntil: number, now: number): AxiosError {
  const seconds = Math.ceil((openUntil - now) / 1000)
  const error = new AxiosError(
    `Request blocked by client flood guard: "${key}" kept failing and is paused for ${seconds}s.`,
    'ERR_FLOOD_GUARDED',
    config,
  )
  error.isFloodGuarded = true
  return error
}

function shouldRecord(error: unknown): error is AxiosError {
  if (!isAxiosError(error)) return false
  if (error.isFloodGuarded || isCancel(error) || error.code === AxiosError.ERR_CANCELED) return false
  if (!error.config) return false
  return error.response?.status !== 401
}

function recordFailure(key: string, now: number): void {
  let record = records.get(key)
  if (!record || now - record.lastSeen > FLOOD_GUARD.forgetAfterMs) {
    record = { failures: [], openUntil: 0, trips: 0, lastSeen: now }
    records.set(key, record)
  }
  record.lastSeen = now
  record.failures.push(now)
  record.failures = record.failures.filter((at) => now - at <= FLOOD_GUARD.windowMs)
  if (record.failures.length < FLOOD_GUARD.threshold || record.openUntil > now) return

  record.trips += 1
  const pause = Math.min(FLOOD_GUARD.firstPauseMs * 2 ** (record.trips - 1), FLOOD_GUARD.maxPauseMs)
  record.openUntil = now + pause
  record.failures = []
  console.warn(
    `[flood-guard] "${redactUrl(key)}" failed ${FLOOD_GUARD.threshold}+ times in ${FLOOD_GUARD.windowMs / 1000}s — ` +
      `blocking it client-side for ${Math.round(pause / 1000)}s (trip #${record.trips}). ` +
      'A component is re-firing a failing request in a loop; fix the caller.',
  )
  if (typeof window !== 'undefined') {
    const detail: FloodGuardTrip = { endpoint: key, cooldownMs: pause, trip: record.trips }
    window.dispatchEvent(new CustomEvent(FLOOD_GUARD_EVENT, { detail }))
  }
}

/** Adds the guard's request and response steps to a client. */
export function installFloodGuard(client: AxiosInstance): void {
  client.interceptors.request.use((config) => {
    const key = floodGuardKey(config)
    const record = records.get(key)
    const now = Date.now()
    if (record && record.openUntil > now) throw refuse(config, key, record.openUntil, now)
    return config
  })
  client.interceptors.response.use(
    (response) => {
      records.delete(floodGuardKey(response.config))
      return response
    },
    (error: unknown) => {
      if (shouldRecord(error)) recordFailure(floodGuardKey(error.config!), Date.now())
      throw error
    },
  )
}
