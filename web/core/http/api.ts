// The client every area uses for its own calls: base path "/api", JSON, and in
// the desktop shell the active workspace's origin in front of it. The user's
// token goes only to the workspace it belongs to, never to the page's own
// origin (the asset scheme) or anywhere else.
import axios, { type AxiosInstance } from 'axios'
import { isDesktop } from '../bridge/native'
import { requestOrigin, workspaceOrigin } from './globalClient'
import { useTenantStore } from '../stores/tenant'

export const api: AxiosInstance = axios.create({
  baseURL: '/api',
  headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
})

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

export default api
