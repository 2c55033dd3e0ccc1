// The unread text-message count the rail shows: read when the frame starts
// and again after each settled burst of changes to the module's messages.
import { ref } from 'vue'
import { api } from '../../core/http/api'
import { logApiError } from '../../core/logging/logApiError'
import { useExtensionLive } from '../useExtensionLive'

export const smsUnreadCount = ref(0)

async function refresh(): Promise<void> {
  try {
    const answer = await api.get('/ext_dialer/sms/unread-count')
    const count = Number(answer.data?.count)
    smsUnreadCount.value = Number.isFinite(count) && count > 0 ? count : 0
  } catch (error) {
    logApiError('Failed to load the unread message count:', error, 'warn')
  }
}

/** Call during the frame's set-up, for users with the dialer. */
export function useSmsUnreadCount(): void {
  void refresh()
  useExtensionLive('ext_dialer', 'ext_dialer_sms_messages', () => refresh())
}
