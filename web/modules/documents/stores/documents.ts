// The client of the workspace's documents and document folders (folders are
// documents of type "folder"), keeping the explorer's document index in step.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { apiPath } from '../../../core/http/apiPath'
import { describeError } from '../../../core/logging/describeError'
import { useExplorerStore } from '../../../frame/stores/explorer'
import { useTabsStore } from '../../../frame/stores/tabs'
import type { DisplayEntry } from '../../../frame/stores/explorer/types'

export interface DocumentRecord {
  id: string | number
  name?: string
  display_name?: string
  type?: string
  parent_id?: string | number | null
  sort_key?: string
  is_active?: boolean
  [field: string]: unknown
}

export interface DocumentFolderContents {
  items: DocumentRecord[]
  documents_meta: { page?: number; last_page?: number; total?: number } | null
  folder_activity: Record<string, unknown>[]
}

const HEAVY = ['content', 'data', 'activity']

const light = (doc: DocumentRecord): DocumentRecord =>
  Object.fromEntries(Object.entries(doc).filter(([key]) => !HEAVY.includes(key))) as DocumentRecord

const dataOf = <T>(body: unknown): T => ((body as { data?: T } | null)?.data ?? body) as T

/** The explorer's index entry for a record; none for a missing record. */
export function documentIndexEntry(doc: DocumentRecord | null | undefined): DisplayEntry | null {
  if (!doc) return null
  const display = doc.display_name ?? doc.name ?? ''
  return {
    id: doc.id,
    display_name: display,
    sort_key: doc.sort_key ?? display.toLowerCase(),
    type: doc.type ?? 'document',
    parent_id: doc.parent_id ?? null,
    is_active: doc.is_active !== false,
  }
}

export const useDocumentsStore = defineStore('documents', {
  state: () => ({
    documents: [] as DocumentRecord[],
    loading: false,
    saving: false,
  }),

  actions: {
    async fetchFolderContents(folderId: string | number | null = null, page = 1, pageSize?: number): Promise<DocumentFolderContents> {
      const params: Record<string, unknown> = {}
      if (folderId !== null && folderId !== undefined) params.parent_id = folderId
      if (pageSize) Object.assign(params, { per_page: pageSize, page })
      try {
        const data = dataOf<Partial<DocumentFolderContents> | DocumentRecord[]>((await api.get('/documents', { params })).data)
        if (Array.isArray(data)) return { items: data, documents_meta: null, folder_activity: [] }
        return {
          items: Array.isArray(data?.items) ? data.items : [],
          documents_meta: data?.documents_meta ?? null,
          folder_activity: Array.isArray(data?.folder_activity) ? data.folder_activity : [],
        }
      } catch (error) {
        console.error('Failed to fetch folder contents:', describeError(error))
        return { items: [], documents_meta: null, folder_activity: [] }
      }
    },

    async createDocument({ data }: { data: { name: string; type?: string; parent_id?: string | number | null; [key: string]: unknown } }) {
      this.saving = true
      try {
        const record = dataOf<DocumentRecord>((await api.post('/documents', data)).data)
        this.documents.push(light(record))
        const entry = documentIndexEntry(record)
        if (entry) useExplorerStore().insertDocument(entry)
        return record
      } catch (error) {
        console.error('Failed to create document:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async moveDocument(id: string | number, folderId: string | number | null): Promise<DocumentRecord> {
      this.saving = true
      try {
        const record = dataOf<DocumentRecord>((await api.post(apiPath`/documents/${id}/move`, { parent_id: folderId })).data)
        const known = this.documents.find((d) => String(d.id) === String(id))
        if (known) Object.assign(known, light(record))
        return record
      } catch (error) {
        console.error('Failed to move document:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    /** A folder opens its folder view, a document its editor. */
    openDocument(item: DocumentRecord) {
      const name = item.display_name ?? item.name ?? ''
      const type = item.type === 'folder' ? 'document_index' : 'document'
      return useTabsStore().openTab(type, String(item.id), { id: item.id, name, displayName: name })
    },
  },
})
