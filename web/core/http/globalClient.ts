// The global HTTP client: the axios default instance, published as
// `window.axios`. The desktop store points it at the active workspace. The
// bearer token is attached per request, and only to that workspace's origin:
// other areas fetch absolute addresses (bundles, logos, files) through the same
// instance, and none of them may receive the token.
import axios, { AxiosHeaders, isAxiosError, type AxiosInstance, type InternalAxiosRequestConfig } from 'axios'
import { installFloodGuard } from './floodGuard'

declare module 'axios' {
  interface AxiosRequestConfig {
    /** Set once a 401 has been answered by a token refresh, so a request is retried once at most. */
    vaskRetried?: boolean
    /** Marks the refresh call itself, which is never refreshed in turn. */
    vaskRefresh?: boolean
  }
}

declare global {
  interface Window {
    axios?: AxiosInstance
  }
}

export const globalClient: AxiosInstance = axios

globalClient.defaults.headers.common['X-Requested-With'] = 'XMLHttpRequest'
if (typeof window !== 'undefined') window.axios = globalClient

interface WorkspaceBinding {
  workspaceId: string
  origin: string
  token: string
}

let binding: WorkspaceBinding | null = null

function pageAddress(): string {
  return typeof location !== 'undefined' ? location.href : 'http://localhost/'
}

/** The origin a request will reach once its base address and path are joined. */
export function requestOrigin(client: AxiosInstance, config: InternalAxiosRequestConfig): string | null {
  try {
    return new URL(client.getUri(config), pageAddress()).origin
  } catch {
    return null
  }
}

function bearerOf(config: InternalAxiosRequestConfig): string | null {
  const value = AxiosHeaders.from(config.headers).get('Authorization')
  return typeof value === 'string' && value.startsWith('Bearer ') ? value.slice(7) : null
}

/** Points the client at a workspace: its origin as base address, its token for requests to it. */
export function bindWorkspace(workspaceId: string, origin: string, token: string): void {
  binding = { workspaceId, origin: new URL(origin).origin, token }
  globalClient.defaults.baseURL = binding.origin
}

export function unbindWorkspace(): void {
  binding = null
  delete globalClient.defaults.baseURL
  ejectTokenRefresh()
}

export function setWorkspaceToken(token: string): void {
  if (binding) binding.token = token
}

/** The active workspace's origin, or null when none is connected. */
export function workspaceOrigin(): string | null {
  return binding?.origin ?? null
}

/** True while requests to the workspace carry a token. */
export function hasWorkspaceToken(): boolean {
  return Boolean(binding?.token)
}

globalClient.interceptors.request.use((config) => {
  if (binding && !config.headers.has('Authorization') && requestOrigin(globalClient, config) === binding.origin) {
    config.headers.set('Authorization', `Bearer ${binding.token}`)
  }
  return config
})

// Registered after the bearer step, so a refused request is refused first.
installFloodGuard(globalClient)

export interface TokenRefreshHooks {
  /** A new token for the workspace; the caller stores it everywhere the session holds it. */
  onRefreshed(workspaceId: string, token: string): void | Promise<void>
  /** The refresh failed: the workspace connection is to be dropped. */
  onFailed(workspaceId: string): void
}

export const REFRESH_PATH = '/api/auth/desktop-refresh'

let refreshInterceptor: number | null = null
let refreshing: Promise<string> | null = null

function ejectTokenRefresh(): void {
  if (refreshInterceptor !== null) globalClient.interceptors.response.eject(refreshInterceptor)
  refreshInterceptor = null
  refreshing = null
}

/**
 * Answers a 401 from the workspace with one token refresh and one retry. The
 * refresh runs once for every request that fails while it is under way: with
 * rotating tokens a second refresh would present a token the first one killed.
 */
export function installTokenRefresh(workspaceId: string, hooks: TokenRefreshHooks): void {
  ejectTokenRefresh()

  const refreshOnce = (): Promise<string> => {
    refreshing ??= globalClient
      .post(REFRESH_PATH, null, { vaskRefresh: true })
      .then(async (answer) => {
        const token = answer.data?.token
        if (typeof token !== 'string' || token === '') throw new Error('refresh answered no token')
        await hooks.onRefreshed(workspaceId, token)
        return token
      })
      .catch((error) => {
        hooks.onFailed(workspaceId)
        throw error
      })
      .finally(() => {
        refreshing = null
      })
    return refreshing
  }

  refreshInterceptor = globalClient.interceptors.response.use(undefined, async (error: unknown) => {
    if (!isAxiosError(error) || error.response?.status !== 401) throw error
    const config = error.config
    if (!config || config.vaskRetried || config.vaskRefresh) throw error
    if (!binding || binding.workspaceId !== workspaceId || requestOrigin(globalClient, config) !== binding.origin) {
      throw error
    }
    config.vaskRetried = true
    const sent = bearerOf(config)
    let token: string
    if (sent !== null && sent !== binding.token) {
      // Sent with a token that has since been replaced: the new one may simply work.
      token = binding.token
    } else {
      try {
        token = await refreshOnce()
      } catch {
        throw error
      }
    }
    config.headers.set('Authorization', `Bearer ${token}`)
    return globalClient.request(config)
  })
}
