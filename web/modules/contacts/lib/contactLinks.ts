// A contact's workspace users, its documents and files and its coming events.
// Each list fails silently to empty; a new contact has none.
import { ref } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { useEntityAttachments } from './entityAttachments'
import { useLinkedUsers } from './linkedUsers'

export interface ContactEvent {
  id: string | number
  title?: string
  start_at: string
}

export function useContactLinks(contactId: () => string | null) {
  const users = useLinkedUsers(() => {
    const id = contactId()
    return id === null ? null : apiPath`/contacts/${id}/linked-users`
  })
  const events = ref<ContactEvent[]>([])
  const attachments = useEntityAttachments('contact', contactId)

  async function loadEvents(): Promise<void> {
    const id = contactId()
    if (id === null) return
    try {
      events.value = listOf<ContactEvent>(dataOf((await api.get(apiPath`/contacts/${id}/upcoming-events`)).data))
    } catch (error) {
      logApiError('Failed to load upcoming events:', error)
      events.value = []
    }
  }

  const load = () => Promise.all([users.load(), attachments.load(), loadEvents()])

  return { users, events, attachments, load }
}

export type ContactLinks = ReturnType<typeof useContactLinks>
