// The one way the page saves a file for the user. A blob is saved through a
// temporary link; in the desktop window the host turns that into a download
// into the Downloads folder and reports where it went. A file's address is
// fetched first (with the bearer only on the workspace's own origin), so the
// desktop never hands a short-lived address to the system browser unless the
// fetch fails.
import { ref, readonly } from 'vue'
import { api } from '../http/api'
import { workspaceOrigin } from '../http/globalClient'
import { openExternal } from '../bridge/openExternal'
import { describeError } from '../logging/describeError'

const active = ref(0)

/** How many saves are fetching their bytes; views show a thin bar meanwhile. */
export const savesInProgress = readonly(active)

/** A download name: its last path segment without control characters; "download" when nothing is left. */
export function safeDownloadName(name: unknown): string {
  const cleaned = String(name ?? '')
    .split(/[/\\]/)
    .pop()!
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .trim()
  return cleaned === '' || cleaned === '.' || cleaned === '..' ? 'download' : cleaned
}

/** Saves the blob under the name; the object address is revoked after `revokeAfterMs`. */
export function saveBlob(blob: Blob, name: string, revokeAfterMs = 60_000): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = safeDownloadName(name)
  link.rel = 'noopener'
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), revokeAfterMs)
}

function sameOrigin(address: string, origin: string | null): boolean {
  if (!origin) return false
  try {
    return new URL(address).origin === new URL(origin).origin
  } catch {
    return false
  }
}

async function fetchBytes(address: string): Promise<Blob> {
  if (sameOrigin(address, workspaceOrigin() ?? (typeof location === 'undefined' ? null : location.origin))) {
    return (await api.get(address, { responseType: 'blob' })).data as Blob
  }
  const answer = await fetch(address, { credentials: 'omit' })
  if (!answer.ok) throw new Error(`${answer.status} ${answer.statusText}`)
  return answer.blob()
}

/** Fetches the address and saves its bytes; when the fetch fails the address goes to the system browser. */
export async function saveFromAddress(address: string, name: string): Promise<boolean> {
  active.value += 1
  try {
    saveBlob(await fetchBytes(address), name)
    return true
  } catch (error) {
    console.warn('Fetching the file failed; opening its address instead:', describeError(error))
    await openExternal(address)
    return false
  } finally {
    active.value -= 1
  }
}
