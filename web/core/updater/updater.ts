// Self-update through the shell's updater service. The update found by the
// last check is kept as the pending one for `installUpdate`.
import { checkUpdate, downloadAndInstall, isDesktop, relaunch, type UpdateInfo } from '../bridge/native'

export interface UpdateCheck {
  available: boolean
  version: string | null
  notes: string | null
}

export interface DownloadProgress {
  chunkLength: number
  contentLength: number
  progress: number
}

let pending: UpdateInfo | null = null
const foundListeners = new Set<(check: UpdateCheck) => void>()
const progressListeners = new Set<(progress: DownloadProgress) => void>()

const NONE: UpdateCheck = { available: false, version: null, notes: null }

export function onUpdateFound(listener: (check: UpdateCheck) => void): () => void {
  foundListeners.add(listener)
  return () => foundListeners.delete(listener)
}

export function onDownloadProgress(listener: (progress: DownloadProgress) => void): () => void {
  progressListeners.add(listener)
  return () => progressListeners.delete(listener)
}

/** What a check the user asked for came to; a failure is told apart from "no update". */
export type ManualCheckResult = 'found' | 'none' | 'failed'
const manualListeners = new Set<(result: ManualCheckResult) => void>()

export function onManualCheck(listener: (result: ManualCheckResult) => void): () => void {
  manualListeners.add(listener)
  return () => manualListeners.delete(listener)
}

async function runCheck(): Promise<{ check: UpdateCheck; failed: boolean }> {
  if (!isDesktop) return { check: NONE, failed: false }
  try {
    const update = await checkUpdate()
    if (!update) return { check: NONE, failed: false }
    pending = update
    const check = { available: true, version: update.version ?? null, notes: update.body ?? null }
    foundListeners.forEach((listener) => listener(check))
    return { check, failed: false }
  } catch (error) {
    console.error('[updater] Check failed:', error)
    return { check: NONE, failed: true }
  }
}

export async function checkForUpdate(): Promise<UpdateCheck> {
  return (await runCheck()).check
}

/** The menu's Check for Updates: like any check, and the outcome is told to the update card. */
export async function checkForUpdateFromMenu(): Promise<UpdateCheck> {
  const { check, failed } = await runCheck()
  const result: ManualCheckResult = failed ? 'failed' : check.available ? 'found' : 'none'
  manualListeners.forEach((listener) => listener(result))
  return check
}

export async function installUpdate(): Promise<void> {
  if (!pending) throw new Error('No pending update — call check() first')
  let downloaded = 0
  let total = 0
  const tell = (progress: DownloadProgress) => progressListeners.forEach((listener) => listener(progress))
  await downloadAndInstall((event) => {
    if (event.event === 'Started') {
      total = event.data?.contentLength ?? 0
      tell({ chunkLength: 0, contentLength: total, progress: 0 })
    } else if (event.event === 'Progress') {
      downloaded += event.data.chunkLength
      tell({
        chunkLength: event.data.chunkLength,
        contentLength: total,
        progress: total > 0 ? Math.round((downloaded / total) * 100) : 0,
      })
    } else if (event.event === 'Finished') {
      tell({ chunkLength: 0, contentLength: 0, progress: 100 })
    }
  })
  await relaunch()
}
