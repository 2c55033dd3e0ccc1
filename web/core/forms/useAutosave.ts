// Saves a form a moment after the last change, shows "saved" for a while,
// and never drops a change that is still waiting when the form closes.
import { getCurrentInstance, onBeforeUnmount, ref, watch, type WatchSource } from 'vue'
import { logApiError } from '../logging/logApiError'

export interface AutosaveOptions {
  delay?: number
  fadeAfter?: number
  watchSources?: WatchSource | WatchSource[] | null
}

export function useAutosave(save: () => unknown | Promise<unknown>, options: AutosaveOptions = {}) {
  const { delay = 1500, fadeAfter = 3000, watchSources = null } = options
  const autosaving = ref(false)
  const autosaved = ref(false)
  let saveTimer: ReturnType<typeof setTimeout> | null = null
  let fadeTimer: ReturnType<typeof setTimeout> | null = null
  let closed = false

  function clearTimers(): void {
    if (saveTimer !== null) clearTimeout(saveTimer)
    if (fadeTimer !== null) clearTimeout(fadeTimer)
    saveTimer = null
    fadeTimer = null
  }

  async function runSave(): Promise<void> {
    saveTimer = null
    autosaving.value = true
    try {
      await save()
      autosaving.value = false
      autosaved.value = true
      fadeTimer = setTimeout(() => {
        fadeTimer = null
        autosaved.value = false
      }, fadeAfter)
    } catch (error) {
      // A failed request carries the bearer and the body; only its summary is logged.
      logApiError('Autosave failed:', error)
      autosaving.value = false
    }
  }

  function scheduleAutosave(): void {
    if (closed) return
    autosaved.value = false
    clearTimers()
    saveTimer = setTimeout(() => void runSave(), delay)
  }

  async function flushAutosave(): Promise<void> {
    if (saveTimer === null) return
    clearTimeout(saveTimer)
    await runSave()
  }

  if (watchSources) {
    const sources = Array.isArray(watchSources) ? watchSources : [watchSources]
    watch(sources, scheduleAutosave, { deep: true })
  }

  if (getCurrentInstance()) {
    onBeforeUnmount(() => {
      closed = true
      const pending = saveTimer !== null
      clearTimers()
      if (pending) {
        try {
          Promise.resolve(save()).catch(() => {})
        } catch {
          // a save that throws at once is dropped like a failed one
        }
      }
    })
  }

  return { autosaving, autosaved, scheduleAutosave, flushAutosave }
}

export default useAutosave
