// The update card's state: a first check shortly after start, then one every
// six hours, and the install with its download progress.
import { onBeforeUnmount, onMounted, ref } from 'vue'
import { isDesktop } from '../bridge/native'
import { checkForUpdate, installUpdate as install, onDownloadProgress, onUpdateFound, type UpdateCheck } from './updater'

export const FIRST_CHECK_DELAY_MS = 5000
export const CHECK_INTERVAL_MS = 360 * 60 * 1000

export function useAutoUpdater() {
  const updateAvailable = ref(false)
  const updateVersion = ref<string | null>(null)
  const updateNotes = ref<string | null>(null)
  const isInstalling = ref(false)
  const downloadProgress = ref(0)
  const dismissed = ref(false)

  let firstCheck: ReturnType<typeof setTimeout> | null = null
  let interval: ReturnType<typeof setInterval> | null = null
  const stops: Array<() => void> = []

  function found(check: UpdateCheck): void {
    if (!check.available) return
    updateAvailable.value = true
    updateVersion.value = check.version
    updateNotes.value = check.notes
    dismissed.value = false
  }

  async function checkForUpdates(): Promise<void> {
    found(await checkForUpdate())
  }

  async function installUpdate(): Promise<void> {
    if (!updateAvailable.value || isInstalling.value) return
    isInstalling.value = true
    downloadProgress.value = 0
    try {
      // A successful install relaunches the program; the page goes with it.
      await install()
    } catch (error) {
      console.error('[auto-updater] Install failed:', error)
      isInstalling.value = false
      downloadProgress.value = 0
    }
  }

  function dismiss(): void {
    dismissed.value = true
  }

  onMounted(() => {
    if (!isDesktop) return
    stops.push(onDownloadProgress((progress) => (downloadProgress.value = progress.progress)))
    // A check from the menu shows its update here too.
    stops.push(onUpdateFound(found))
    firstCheck = setTimeout(() => void checkForUpdates(), FIRST_CHECK_DELAY_MS)
    interval = setInterval(() => void checkForUpdates(), CHECK_INTERVAL_MS)
  })

  onBeforeUnmount(() => {
    if (firstCheck !== null) clearTimeout(firstCheck)
    if (interval !== null) clearInterval(interval)
    stops.splice(0).forEach((stop) => stop())
  })

  return {
    updateAvailable,
    updateVersion,
    updateNotes,
    isInstalling,
    downloadProgress,
    dismissed,
    checkForUpdates,
    installUpdate,
    dismiss,
  }
}
