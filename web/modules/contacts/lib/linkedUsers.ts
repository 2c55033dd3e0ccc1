// Workspace users linked to a record (a contact or a group account). A dropped
// team member is linked unless already linked, the answer's row going first;
// the server's "already linked" answers are silent; the list fails to empty.
import { ref } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { isLinkedAlready } from './linkedContacts'

export interface LinkedUser {
  link_id: string | number
  user_id: string | number
  name?: string
}

/** `base` is the record's users path ("/group-accounts/ga-1/users"), or null before the record exists. */
export function useLinkedUsers(base: () => string | null) {
  const rows = ref<LinkedUser[]>([])

  async function load(): Promise<void> {
    const path = base()
    if (path === null) return
    try {
      rows.value = listOf<LinkedUser>(dataOf((await api.get(path)).data))
    } catch (error) {
      logApiError('Failed to load linked users:', error)
      rows.value = []
    }
  }

  async function link(member: Record<string, unknown>): Promise<void> {
    const path = base()
    if (path === null || rows.value.some((u) => String(u.user_id) === String(member.id))) return
    try {
      const row = dataOf<LinkedUser>((await api.post(path, { user_id: member.id })).data)
      rows.value = [row, ...rows.value]
    } catch (error) {
      if (!isLinkedAlready(error)) logApiError('Failed to link user:', error)
    }
  }

  async function unlink(row: LinkedUser): Promise<void> {
    const path = base()
    if (path === null) return
    try {
      await api.delete(`${path}${apiPath`/${String(row.user_id)}`}`)
      rows.value = rows.value.filter((u) => u.user_id !== row.user_id)
    } catch (error) {
      logApiError('Failed to unlink user:', error)
    }
  }

  return { rows, load, link, unlink }
}

export type LinkedUsers = ReturnType<typeof useLinkedUsers>
