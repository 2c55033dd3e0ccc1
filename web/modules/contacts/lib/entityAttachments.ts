// Documents and files linked to a record: listed, linked by a drop, unlinked.
// The list fails to empty; it is secondary to the record it belongs to.
import { ref } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { useTabsStore } from '@frame/stores/tabs'

export interface Attachment {
  id: string | number
  attachable_type: 'document' | 'file'
  attachable_id: string | number
  name?: string
}

export type AttachingEntity = 'contact' | 'group_account' | 'department' | 'user'

/** A drop that links as an attachment: a document or a file itself, never one of their folders. */
export const isAttachableDrop = (kind: string, data: Record<string, unknown>): kind is 'document' | 'file' =>
  (kind === 'document' || kind === 'file') && data.type === kind

export function useEntityAttachments(entityType: AttachingEntity, entityId: () => string | null) {
  const items = ref<Attachment[]>([])

  async function load(): Promise<void> {
    const id = entityId()
    if (id === null) {
      items.value = []
      return
    }
    try {
      items.value = listOf<Attachment>(dataOf((await api.get(apiPath`/entity-attachments/${entityType}/${id}`)).data))
    } catch (error) {
      logApiError(`Failed to load ${entityType} attachments:`, error)
      items.value = []
    }
  }

  async function attach(kind: 'document' | 'file', data: Record<string, unknown>): Promise<void> {
    const id = entityId()
    if (id === null) return
    try {
      await api.post('/entity-attachments', {
        entity_type: entityType,
        entity_id: id,
        attachable_type: kind,
        attachable_id: String(data.id),
      })
      await load()
    } catch (error) {
      logApiError(`Failed to attach to ${entityType}:`, error)
    }
  }

  async function detach(row: Attachment): Promise<void> {
    try {
      await api.delete(apiPath`/entity-attachments/${String(row.id)}`)
      items.value = items.value.filter((a) => a.id !== row.id)
    } catch (error) {
      logApiError(`Failed to remove an attachment of ${entityType}:`, error)
    }
  }

  const open = (row: Attachment) =>
    useTabsStore().openTab(row.attachable_type, row.attachable_id, { id: row.attachable_id, name: row.name })

  return { items, load, attach, detach, open }
}

export type EntityAttachments = ReturnType<typeof useEntityAttachments>
