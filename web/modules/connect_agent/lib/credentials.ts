// Outside-agent credentials live only in the state of the component that
// minted them: never in a store, the tab list, the page's storage or a log.
// They go when that component unmounts and when the session ends.
import { onBeforeUnmount, shallowRef, type ShallowRef } from 'vue'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import type { AgentCredentials } from './agentClients'

const live = new Set<ShallowRef<AgentCredentials | null>>()
onSessionEnd('connect-agent-credentials', () => {
  for (const creds of live) creds.value = null
})

/** A credentials holder bound to the calling component's life. */
export function useCredentials(): ShallowRef<AgentCredentials | null> {
  const creds = shallowRef<AgentCredentials | null>(null)
  live.add(creds)
  onBeforeUnmount(() => {
    creds.value = null
    live.delete(creds)
  })
  return creds
}

/** The credentials of a quick-setup answer, which the server gives in `data` or as the answer itself. */
export function credentialsOf(body: unknown): AgentCredentials | null {
  const wrapped = body as { data?: unknown } | null
  const value = (
    wrapped && typeof wrapped === 'object' && wrapped.data && typeof wrapped.data === 'object' ? wrapped.data : body
  ) as Partial<AgentCredentials> | null
  if (!value || typeof value.mcp_url !== 'string' || typeof value.token !== 'string') return null
  return {
    mcp_url: value.mcp_url,
    token: value.token,
    api_key: typeof value.api_key === 'string' ? value.api_key : null,
    ...(typeof value.expires_at === 'string' && { expires_at: value.expires_at }),
  }
}

/** POSTs a quick setup; the failure is logged without its body and passed on. */
export async function quickSetup(path: string, body: Record<string, unknown>): Promise<AgentCredentials> {
  try {
    const answer = await api.post(path, body)
    const creds = credentialsOf(answer.data)
    if (!creds) throw new Error('The answer holds no credentials.')
    return creds
  } catch (error) {
    logApiError('MCP quick setup failed:', error)
    throw error
  }
}

/** The server's `data.error` of a failed call, if it gave one. */
export function serverDataError(error: unknown): string | null {
  if (!isAxiosError(error)) return null
  const text = (error.response?.data as { data?: { error?: unknown } } | undefined)?.data?.error
  return typeof text === 'string' && text ? text : null
}
