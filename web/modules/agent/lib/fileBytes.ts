// A file's bytes for the preview. The bearer goes only to the workspace's own
// origin; any other address is fetched without credentials.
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

export async function fetchFileBlob(address: string): Promise<Blob> {
  if (address.startsWith('blob:') || address.startsWith('data:')) return (await fetch(address)).blob()
  if (onWorkspace(address)) {
    const path = address.startsWith('/api/') ? address.slice(4) : address
    return (await api.get(path, { responseType: 'blob' })).data as Blob
  }
  const answer = await fetch(address, { credentials: 'omit' })
  if (!answer.ok) throw new Error(`${answer.status}`)
  return answer.blob()
}
