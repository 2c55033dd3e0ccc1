// The client every area uses for its own calls: base path "/api", JSON, and in
// the desktop shell the active workspace's origin in front of it. The user's
// token goes only to the workspace it belongs to, never to the page's own
// origin (the asset scheme) or anywhere else. Failures are marked and acted on
// here (sign-out, permission marks, top-up) and always reach the caller.
import axios, { isAxiosError, type AxiosInstance, type AxiosError } from 'axios'
import { isDesktop } from '../bridge/native'
import { requestOrigin, workspaceOrigin } from './globalClient'
import { installFloodGuard } from './floodGuard'
import { errorCode, errorPayload, isOutOfCredit } from './serverError'
import { useTenantStore } from '../stores/tenant'
import { removeStoredKeys } from '../localKeys'

declare module 'axios' {
  interface AxiosError {
    isPermissionDenied?: boolean
    permissionCode?: string
    permissionMessage?: string
    /** Set by stores that treat a missing record as its own case. */
    isNotFound?: boolean
  }
}

export const TOPUP_REQUIRED_EVENT = 'vask:agentic-topup-required'

export interface TopupRequired {
  balance_usd_cents: number
  message: string | null
}

export interface ApiClient extends AxiosInstance {
  getPreferences(): Promise<Record<string, unknown>>
  updatePreferences(body: Record<string, unknown>): Promise<Record<string, unknown>>
}

export const api = axios.create({
  baseURL: '/api',
  headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
}) as ApiClient

/** Where `api` calls go with a token: the workspace, or in a plain browser the page's own server. */
function tokenOrigin(): string | null {
  const origin = workspaceOrigin()
  if (origin) return origin
  return isDesktop || typeof location === 'undefined' ? null : location.origin
}

api.interceptors.request.use((config) => {
  if (typeof FormData !== 'undefined' && config.data instanceof FormData) config.headers.delete('Content-Type')
  if (isDesktop) {
    config.headers.set('X-VASK-Client', 'desktop')
    const origin = workspaceOrigin()
    if (origin) config.baseURL = `${origin}/api`
  }
  const token = useTenantStore().token
  const target = tokenOrigin()
  if (token && target && requestOrigin(api, config) === target) {
    config.headers.set('Authorization', `Bearer ${token}`)
  }
  return config
})

// Registered after the request step above, so it runs before it.
installFloodGuard(api)

// Paths whose 401 means "wrong password" or a foreign portal, not a dead sign-in.
const NO_SIGN_OUT_PATHS = ['/login', '/auth/confirm-password', '/network/modules/', '/developer/']

function signsOut(error: AxiosError): boolean {
  const path = error.config?.url ?? ''
  return !NO_SIGN_OUT_PATHS.some((part) => path.includes(part))
}

function endSignIn(): void {
  const tenant = useTenantStore()
  if (tenant.isAuthorised) tenant.logout()
}

function markPermissionDenied(error: AxiosError): void {
  const payload = errorPayload(error) ?? {}
  error.isPermissionDenied = true
  error.permissionCode = typeof payload.code === 'string' && payload.code ? payload.code : 'PERMISSION_DENIED'
  error.permissionMessage = typeof payload.message === 'string' && payload.message ? payload.message : 'Permission denied'
  if (errorCode(payload) === 'PORTAL_ROLE_MISMATCH') {
    removeStoredKeys(['auth_token', 'user'])
    // This page has no /login route: loading one would restart the same
    // session and meet the same 403 again. End the sign-in instead.
    endSignIn()
  }
}

function raiseTopupRequired(error: AxiosError): void {
  const payload = errorPayload(error)
  if (error.response?.status !== 402 || payload?.requires_topup !== true) return
  const detail: TopupRequired = {
    balance_usd_cents: typeof payload.balance_usd_cents === 'number' ? payload.balance_usd_cents : 0,
    message: typeof payload.message === 'string' ? payload.message : null,
  }
  window.dispatchEvent(new CustomEvent(TOPUP_REQUIRED_EVENT, { detail }))
}

api.interceptors.response.use(undefined, (error: unknown) => {
  if (!isAxiosError(error) || !error.response) throw error
  const status = error.response.status
  if (status === 401 && signsOut(error)) endSignIn()
  if (status === 403) markPermissionDenied(error)
  raiseTopupRequired(error)
  const payload = errorPayload(error)
  if (payload && isOutOfCredit(payload)) useTenantStore().showRechargeModal = true
  throw error
})

export async function getPreferences(): Promise<Record<string, unknown>> {
  const answer = await api.get('/user/preferences')
  return answer.data?.data
}

export async function updatePreferences(body: Record<string, unknown>): Promise<Record<string, unknown>> {
  const answer = await api.put('/user/preferences', body)
  return answer.data?.data
}

api.getPreferences = getPreferences
api.updatePreferences = updatePreferences

export default api
