// A section's short note: what just worked, or why it failed (the server's
// message, else the section's own text).
import { ref } from 'vue'
import { useI18n } from 'vue-i18n'
import { apiErrorMessage } from '@core/http/apiErrors'
import { logApiError } from '@core/logging/logApiError'

export interface HrNote {
  type: 'success' | 'error'
  text: string
}

export function useHrNote() {
  const { t } = useI18n()
  const note = ref<HrNote | null>(null)
  return {
    note,
    done: (key: string) => (note.value = { type: 'success', text: t(key) }),
    failed: (error: unknown, key: string) => {
      logApiError(`${t(key)}:`, error)
      note.value = { type: 'error', text: apiErrorMessage(error, null, t(key)) }
    },
    clear: () => (note.value = null),
  }
}
