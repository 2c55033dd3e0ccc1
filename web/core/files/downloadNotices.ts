// What became of the host's downloads, for the corner notice: the host
// reports where each saved file went, or why it was not saved.
import { ref } from 'vue'
import { isDesktop, listen, type Unlisten } from '../bridge/native'

export interface DownloadNotice {
  ok: boolean
  name: string
  message?: string
}

export const downloadNotice = ref<DownloadNotice | null>(null)

/** Follows the host's download reports; resolves with the function that stops. */
export async function followDownloads(): Promise<Unlisten> {
  if (!isDesktop) return () => {}
  const text = (value: unknown) => (typeof value === 'string' ? value : '')
  const stops = await Promise.all([
    listen<{ name?: unknown }>('download:finished', (e) => (downloadNotice.value = { ok: true, name: text(e.payload?.name) })),
    listen<{ name?: unknown; message?: unknown }>('download:failed', (e) => {
      downloadNotice.value = { ok: false, name: text(e.payload?.name), message: text(e.payload?.message) }
    }),
  ])
  return () => stops.forEach((stop) => stop())
}
