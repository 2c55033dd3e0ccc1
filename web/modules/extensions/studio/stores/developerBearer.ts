// The developer's bearer on the shared client. It is held here in memory only
// and added per request, to the workspace's origin alone: a default header
// would go with every absolute address the client is given.
import type { InternalAxiosRequestConfig } from 'axios'
import { api } from '@core/http/api'
import { requestOrigin, workspaceOrigin } from '@core/http/globalClient'
import { isDesktop } from '@core/bridge/native'

let bearer: string | null = null

export function setDeveloperBearer(token: string | null): void {
  bearer = token || null
}

export const developerBearer = (): string | null => bearer

function target(): string | null {
  const origin = workspaceOrigin()
  if (origin) return origin
  return isDesktop || typeof location === 'undefined' ? null : location.origin
}

export function withDeveloperBearer(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
  const origin = target()
  // The client's own step, which points it at the workspace, runs after this one.
  if (isDesktop && workspaceOrigin()) config.baseURL = `${workspaceOrigin()}/api`
  if (bearer && origin && !config.headers.has('Authorization') && requestOrigin(api, config) === origin) {
    config.headers.set('Authorization', `Bearer ${bearer}`)
  }
  return config
}

// Registered after the client's own step, so it runs first; a workspace
// sign-in, when there is one, still decides the header.
api.interceptors.request.use(withDeveloperBearer)
