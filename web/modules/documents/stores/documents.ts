// The client of the workspace's documents and document folders (folders are
// documents of type "folder"): records, paths, shares, access rules and
// search, keeping the explorer's document index in step.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { changing, dataOf, listOf, reading } from '@core/http/storeCalls'
import { onSessionEnd } from '@core/session/lifecycle'
import { useExplorerStore } from '@frame/stores/explorer'
import { useTabsStore } from '@frame/stores/tabs'
import type { DisplayEntry } from '@frame/stores/explorer/types'
import type { ItemDetails, PageMeta, FolderActivity, AccessLog } from '@modules/files/stores/files'

export type Id = string | number

export interface DocumentRecord {
  id: Id
  name?: string
  display_name?: string
  type?: string
  parent_id?: Id | null
  sort_key?: string
  is_active?: boolean
  created_at?: string
  updated_at?: string
  content?: unknown
  data?: { include_header?: boolean; include_footer?: boolean; document_footer?: string; [key: string]: unknown }
  activity?: { date?: string; user?: string; action?: string }[]
  share_token?: string | null
  share_permission?: string | null
  creator?: { name?: string } | null
  owner?: { name?: string } | null
  access_rules_count?: number
  score?: number
  [field: string]: unknown
}

export interface DocumentFolderContents {
  items: DocumentRecord[]
  documents_meta: PageMeta | null
  folder_activity: FolderActivity[]
}

export type GranteeType = 'everyone' | 'user' | 'department' | 'permission_group'

export interface AccessRule {
  id: Id
  grantee_type: GranteeType
  grantee_id: Id | null
  grantee_name?: string
  permission: 'view' | 'edit'
  inherited_from?: string
}

export interface AccessAnswer {
  data: AccessRule[]
  inherited: AccessRule[]
  is_owner: boolean
}

export interface Grantees {
  users: { id: Id; name: string; email?: string }[]
  departments: { id: Id; name: string }[]
  permission_groups: { id: Id; name: string }[]
}

const HEAVY = ['content', 'data', 'activity']

const light = (doc: DocumentRecord): DocumentRecord =>
  Object.fromEntries(Object.entries(doc).filter(([key]) => !HEAVY.includes(key))) as DocumentRecord

const same = (a: unknown, b: unknown) => a !== null && a !== undefined && String(a) === String(b)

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
    currentDocument: null as DocumentRecord | null,
    currentDocumentLoading: false,
  }),

  getters: {
    currentContent: (state): unknown => state.currentDocument?.content ?? null,
    currentData: (state): NonNullable<DocumentRecord['data']> => state.currentDocument?.data ?? {},
    currentActivity: (state): NonNullable<DocumentRecord['activity']> => state.currentDocument?.activity ?? [],
  },

  actions: {
    async fetchDocuments(): Promise<DocumentRecord[]> {
      this.loading = true
      try {
        const data = dataOf<{ items?: unknown } | DocumentRecord[]>((await api.get('/documents')).data)
        this.documents = (Array.isArray(data) ? data : listOf<DocumentRecord>(data?.items)).map(light)
      } catch (error) {
        logApiError('Failed to fetch documents:', error)
        this.documents = []
      } finally {
        this.loading = false
      }
      return this.documents
    },

    async fetchFolderContents(folderId: Id | null = null, page = 1, pageSize?: number): Promise<DocumentFolderContents> {
      const params: Record<string, unknown> = {}
      if (folderId !== null && folderId !== undefined) params.parent_id = folderId
      if (pageSize) Object.assign(params, { per_page: pageSize, page })
      try {
        const data = dataOf<Partial<DocumentFolderContents> | DocumentRecord[]>((await api.get('/documents', { params })).data)
        if (Array.isArray(data)) return { items: data, documents_meta: null, folder_activity: [] }
        return {
          items: listOf(data?.items),
          documents_meta: data?.documents_meta ?? null,
          folder_activity: listOf(data?.folder_activity),
        }
      } catch (error) {
        logApiError('Failed to fetch folder contents:', error)
        return { items: [], documents_meta: null, folder_activity: [] }
      }
    },

    async fetchDocument(id: Id): Promise<DocumentRecord> {
      this.currentDocumentLoading = true
      try {
        const record = dataOf<DocumentRecord>((await api.get(apiPath`/documents/${id}`)).data)
        this.currentDocument = record
        return record
      } catch (error) {
        logApiError('Failed to fetch document:', error)
        throw error
      } finally {
        this.currentDocumentLoading = false
      }
    },

    createDocument({
      data,
    }: {
      data: { name: string; type?: string; parent_id?: Id | null; [key: string]: unknown }
    }): Promise<DocumentRecord> {
      return changing(this, 'create document', async () => {
        const record = dataOf<DocumentRecord>((await api.post('/documents', data)).data)
        this.documents.push(light(record))
        const entry = documentIndexEntry(record)
        if (entry) useExplorerStore().insertDocument(entry)
        return record
      })
    },

    updateDocument(id: Id, { data }: { data: Record<string, unknown> }): Promise<DocumentRecord> {
      return changing(this, 'update document', async () => {
        const record = dataOf<DocumentRecord>((await api.put(apiPath`/documents/${id}`, data)).data)
        const known = this.documents.find((d) => same(d.id, id))
        if (known) Object.assign(known, light(record))
        if (same(this.currentDocument?.id, id)) this.currentDocument = record
        const entry = documentIndexEntry(record)
        if (entry) useExplorerStore().updateDocument(entry)
        return record
      })
    },

    deleteDocument(id: Id): Promise<boolean> {
      return changing(this, 'delete document', async () => {
        await api.delete(apiPath`/documents/${id}`)
        this.documents = this.documents.filter((d) => !same(d.id, id))
        if (same(this.currentDocument?.id, id)) this.currentDocument = null
        useTabsStore().closeTabByResource('document', String(id))
        useExplorerStore().removeDocument(id)
        return true
      })
    },

    moveDocument(id: Id, folderId: Id | null): Promise<DocumentRecord> {
      return changing(this, 'move document', async () => {
        const record = dataOf<DocumentRecord>((await api.post(apiPath`/documents/${id}/move`, { parent_id: folderId })).data)
        const known = this.documents.find((d) => same(d.id, id))
        if (known) Object.assign(known, light(record))
        return record
      })
    },

    async fetchPath(id: Id): Promise<{ id: Id; name: string }[]> {
      try {
        return listOf(dataOf((await api.get(apiPath`/documents/${id}/path`)).data))
      } catch (error) {
        logApiError('Failed to fetch path:', error)
        return []
      }
    },

    shareDocument(
      id: Id,
      { data }: { data: { permission?: string; expires_in_days?: number | null } },
    ): Promise<{ share_token?: string; share_permission?: string }> {
      return changing(this, 'share document', async () => {
        const share = dataOf<{ share_token?: string; share_permission?: string }>(
          (await api.post(apiPath`/documents/${id}/share`, data)).data,
        )
        if (same(this.currentDocument?.id, id) && this.currentDocument) {
          this.currentDocument = {
            ...this.currentDocument,
            share_token: share.share_token ?? null,
            share_permission: share.share_permission ?? null,
          }
        }
        return share
      })
    },

    unshareDocument(id: Id): Promise<boolean> {
      return changing(this, 'unshare document', async () => {
        await api.delete(apiPath`/documents/${id}/share`)
        if (same(this.currentDocument?.id, id) && this.currentDocument) {
          this.currentDocument = { ...this.currentDocument, share_token: null, share_permission: null }
        }
        return true
      })
    },

    fetchItemDetails(id: Id, activityPage = 1): Promise<ItemDetails> {
      return reading('fetch item details', async () =>
        dataOf<ItemDetails>((await api.get(apiPath`/documents/${id}/details`, { params: { activity_page: activityPage } })).data),
      )
    },

    fetchMoreActivityLogs(id: Id, page: number): Promise<{ logs: AccessLog[]; page: number; lastPage: number; total: number }> {
      return reading('fetch activity logs', async () => {
        const details = await this.fetchItemDetails(id, page)
        return {
          logs: details.access_logs ?? [],
          page: details.activity_page ?? page,
          lastPage: details.activity_last_page ?? page,
          total: details.activity_total ?? 0,
        }
      })
    },

    async logClientAccess(id: Id, action: string): Promise<void> {
      try {
        await api.post(apiPath`/documents/${id}/log-access`, { action })
      } catch {
        // access logging never disturbs the user
      }
    },

    async searchDocuments(query: string, { includeInactive = false }: { includeInactive?: boolean } = {}): Promise<DocumentRecord[]> {
      if (typeof query !== 'string' || query.trim().length < 2) return []
      const params: Record<string, unknown> = { q: query, limit: 50 }
      if (includeInactive) params.include_inactive = 1
      try {
        return listOf<DocumentRecord>(dataOf((await api.get('/documents/search', { params })).data))
      } catch (error) {
        logApiError('Failed to search documents:', error)
        return []
      }
    },

    rebuildSearchIndex(): Promise<unknown> {
      return changing(this, 'rebuild search index', async () => (await api.post('/documents/rebuild-index')).data)
    },

    fetchAccessRules(id: Id): Promise<AccessAnswer> {
      return reading('fetch access rules', async () => {
        const body = ((await api.get(apiPath`/documents/${id}/access`)).data ?? {}) as Partial<AccessAnswer>
        return { data: listOf(body.data), inherited: listOf(body.inherited), is_owner: body.is_owner === true }
      })
    },

    addAccessRule(id: Id, rule: { grantee_type: GranteeType; grantee_id: Id | null; permission: string }): Promise<AccessRule> {
      return reading('add access rule', async () => dataOf<AccessRule>((await api.post(apiPath`/documents/${id}/access`, rule)).data))
    },

    updateAccessRule(id: Id, ruleId: Id, { permission }: { permission: string }): Promise<AccessRule> {
      return reading('update access rule', async () =>
        dataOf<AccessRule>((await api.put(apiPath`/documents/${id}/access/${ruleId}`, { permission })).data),
      )
    },

    removeAccessRule(id: Id, ruleId: Id): Promise<boolean> {
      return reading('remove access rule', async () => {
        await api.delete(apiPath`/documents/${id}/access/${ruleId}`)
        return true
      })
    },

    async fetchGrantees(query = '', type = ''): Promise<Grantees> {
      const params: Record<string, unknown> = {}
      if (query) params.q = query
      if (type) params.type = type
      try {
        const body = ((await api.get('/documents/grantees', { params })).data ?? {}) as Partial<Grantees>
        return { users: listOf(body.users), departments: listOf(body.departments), permission_groups: listOf(body.permission_groups) }
      } catch (error) {
        logApiError('Failed to fetch grantees:', error)
        return { users: [], departments: [], permission_groups: [] }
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

onSessionEnd('documents', () => useDocumentsStore().$reset())
