// A PDF address the server hands out: the bearer goes with it only to the workspace's own origin.
import { api } from '@core/http/api'
import { workspaceOrigin } from '@core/http/globalClient'

function onWorkspace(address: string): boolean {
  if (address.startsWith('/')) return true
  const origin = workspaceOrigin() ?? location.origin
  try {
    return new URL(address).origin === new URL(origin).origin
  } catch {
    return false
  }
}

export async function fetchPdf(address: string): Promise<ArrayBuffer> {
  if (onWorkspace(address)) {
    const path = address.startsWith('/') ? address : new URL(address).pathname + new URL(address).search
    const relative = path.startsWith('/api/') ? path.slice(4) : path
    return (await api.get(relative, { responseType: 'arraybuffer' })).data as ArrayBuffer
  }
  const answer = await fetch(address, { credentials: 'omit' })
  if (!answer.ok) throw new Error(`${answer.status}`)
  return answer.arrayBuffer()
}
