// Contacts linked to a record (a group account or a department), paged by 15.
// A dropped contact is linked and its name shown for 3 seconds; the server's
// "already linked" answers are silent; unlinking the last row of a later page
// shows the page before it.
import { onBeforeUnmount, ref, watch } from 'vue'
import { api } from '@core/http/api'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { apiPath } from '@core/http/apiPath'

export interface LinkedContact {
  link_id: string
  contact_id: string
  display_name?: string
}

export const CONTACTS_PER_PAGE = 15
const SHOWN_MS = 3000

export const isLinkedAlready = (error: unknown) =>
  [409, 422].includes(Number((error as { response?: { status?: number } }).response?.status))

/** `base` is the record's own path ("/group-accounts/ga-1"), or null before it exists. */
export function useLinkedContacts(base: () => string | null) {
  const rows = ref<LinkedContact[]>([])
  const page = ref(1)
  const total = ref(0)
  const justLinked = ref('')
  let timer: ReturnType<typeof setTimeout> | null = null

  async function load() {
    const path = base()
    if (path === null) return
    try {
      const answer = await api.get(`${path}/contacts`, { params: { page: page.value, per_page: CONTACTS_PER_PAGE } })
      rows.value = listOf<LinkedContact>(dataOf(answer.data))
      total.value = Number((answer.data as { meta?: { total?: number } }).meta?.total ?? rows.value.length)
    } catch (error) {
      logApiError('Failed to load linked contacts:', error)
      rows.value = []
    }
  }
  watch(page, () => void load())

  async function unlink(row: LinkedContact) {
    const path = base()
    if (path === null) return
    try {
      await api.delete(`${path}${apiPath`/contacts/${row.contact_id}`}`)
    } catch (error) {
      logApiError('Failed to unlink contact:', error)
      return
    }
    if (rows.value.length === 1 && page.value > 1) page.value -= 1
    else await load()
  }

  async function link(contact: Record<string, unknown>) {
    const path = base()
    if (path === null) return
    try {
      await api.post(`${path}/contacts`, { contact_id: String(contact.id) })
      justLinked.value = String(contact.display_name ?? contact.name ?? contact.company ?? '')
      if (timer) clearTimeout(timer)
      timer = setTimeout(() => (justLinked.value = ''), SHOWN_MS)
      await load()
    } catch (error) {
      // Already linked: nothing to say.
      if (!isLinkedAlready(error)) logApiError('Failed to link contact:', error)
    }
  }

  onBeforeUnmount(() => {
    if (timer) clearTimeout(timer)
  })
  const setPage = (next: number) => (page.value = next)
  return { rows, page, total, justLinked, load, unlink, link, setPage }
}
