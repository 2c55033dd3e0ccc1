// The one client of the workspace's file storage and of the user's cloud
// drives: folders and files, uploads, moves, shares, access, access logs and
// search, as the explorer, the file views and other areas use them.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { logApiError } from '@core/logging/logApiError'
import { changing, dataOf, listOf, reading } from '@core/http/storeCalls'
import { oauthRedirect } from '@core/desktop/useDesktopOAuth'
import { onSessionEnd } from '@core/session/lifecycle'
import { useTabsStore } from '@frame/stores/tabs'

export type Id = string | number

export interface FileRecord {
  id: Id
  name: string
  display_name?: string
  mime_type?: string
  size?: number
  folder_id?: Id | null
  created_at?: string
  updated_at?: string
  uploader?: { name?: string } | null
  updater?: { name?: string } | null
  extraction_status?: string
  extracted_text?: string | null
  summary?: string | null
  data?: { description?: string; tags?: string[]; [key: string]: unknown }
  activity?: ActivityEntry[]
  share_token?: string | null
  share_permission?: string | null
  [field: string]: unknown
}

export interface FolderRecord {
  id: Id
  name: string
  parent_id?: Id | null
  [field: string]: unknown
}

export interface ActivityEntry {
  action: string
  user?: string
  date?: string
  detail?: string | null
}

export interface AccessLog {
  action: string
  user?: { name?: string } | null
  created_at?: string
  meta?: { file_name?: string | null } | null
}

export interface FileMeta {
  access_users?: unknown[]
  recent_activity?: AccessLog[]
  is_previewable?: boolean
  last_viewed_by?: { name?: string; viewed_at?: string; at?: string } | null
  activity_page?: number
  activity_last_page?: number
  activity_total?: number
}

export interface FolderActivity {
  action: string
  user?: string
  file_name?: string | null
  folder_name?: string | null
  name?: string | null
  from?: string | null
  to?: string | null
  date?: string
}

export interface ItemDetails {
  name?: string
  type?: string
  size?: number | null
  mime_type?: string | null
  created_by?: { name?: string } | null
  created_at?: string
  updated_by?: { name?: string } | null
  updated_at?: string
  owned_by?: { name?: string } | null
  last_viewed_by?: { name?: string; viewed_at?: string; at?: string } | null
  last_downloaded_by?: { name?: string; at?: string } | null
  access_logs?: AccessLog[]
  activity?: FolderActivity[]
  activity_page?: number
  activity_last_page?: number
  activity_total?: number
}

export interface PageMeta {
  page?: number
  last_page?: number
  total?: number
}

export interface FolderContents {
  folders: FolderRecord[]
  files: FileRecord[]
  files_meta: PageMeta | null
  folder_activity: FolderActivity[]
}

export interface CloudVendor {
  key: string
  label: string
  icon?: string
  connected: boolean
}

export interface CloudItem {
  id: string
  name: string
  type: 'folder' | 'file'
  modified_at?: string
  size?: number | null
  mime_type?: string | null
}

export interface CloudListing {
  items: CloudItem[]
  breadcrumb: { id: string; name: string }[]
  folder_id: string
  error: null | 'not_connected' | 'list_failed'
}

export interface SearchHit {
  id: Id
  name: string
  mime_type?: string
  size?: number
  is_folder?: boolean
}

/** What the file realtime events carry. */
export interface FileEvent {
  id?: Id
  display_entry?: (FileRecord | FolderRecord) & { type?: string }
}

// The heavy parts of a record stay out of the store's lists.
const HEAVY = ['data', 'activity', 'extracted_text']

export const lightFile = (file: FileRecord): FileRecord =>
  Object.fromEntries(Object.entries(file).filter(([key]) => !HEAVY.includes(key))) as FileRecord

const same = (a: unknown, b: unknown) => a !== null && a !== undefined && String(a) === String(b)

export const useFilesStore = defineStore('files', {
  state: () => ({
    files: [] as FileRecord[],
    folders: [] as FolderRecord[],
    loading: false,
    saving: false,
    currentFile: null as FileRecord | null,
    currentFileLoading: false,
    currentFileMeta: null as FileMeta | null,
    activeVendor: 'local',
    cloudVendors: [] as CloudVendor[],
    cloudVendorsLoaded: false,
  }),

  getters: {
    currentData: (state): NonNullable<FileRecord['data']> => state.currentFile?.data ?? {},
    currentActivity: (state): ActivityEntry[] => state.currentFile?.activity ?? [],
    currentAccessUsers: (state): unknown[] => state.currentFileMeta?.access_users ?? [],
    currentRecentActivity: (state): AccessLog[] => state.currentFileMeta?.recent_activity ?? [],
    isPreviewable: (state): boolean => state.currentFileMeta?.is_previewable ?? false,
    lastViewedBy: (state) => state.currentFileMeta?.last_viewed_by ?? null,
  },

  actions: {
    async fetchFiles() {
      this.loading = true
      try {
        const data = dataOf<{ folders?: unknown; files?: unknown }>((await api.get('/files')).data) ?? {}
        this.folders = listOf<FolderRecord>(data.folders)
        this.files = listOf<FileRecord>(data.files).map(lightFile)
      } catch (error) {
        logApiError('Failed to fetch files:', error)
        this.folders = []
        this.files = []
      } finally {
        this.loading = false
      }
      return { folders: this.folders, files: this.files }
    },

    ensureFolderPath(path: string): Promise<FolderRecord> {
      return changing(this, 'ensure folder path', async () =>
        dataOf<FolderRecord>((await api.post('/file-folders/ensure-path', { path })).data),
      )
    },

    async fetchFolderContents(folderId: Id | null = null, page = 1, pageSize?: number): Promise<FolderContents> {
      const params: Record<string, unknown> = {}
      if (folderId !== null && folderId !== undefined) params.folder_id = folderId
      if (pageSize) Object.assign(params, { per_page: pageSize, page })
      try {
        const data = dataOf<Partial<FolderContents>>((await api.get('/files', { params })).data) ?? {}
        return {
          folders: listOf(data.folders),
          files: listOf(data.files),
          files_meta: data.files_meta ?? null,
          folder_activity: listOf(data.folder_activity),
        }
      } catch (error) {
        logApiError('Failed to fetch folder contents:', error)
        return { folders: [], files: [], files_meta: null, folder_activity: [] }
      }
    },

    async fetchCloudVendors(): Promise<CloudVendor[]> {
      try {
        this.cloudVendors = listOf<CloudVendor>(((await api.get('/cloud-drives')).data as { vendors?: unknown } | null)?.vendors)
      } catch (error) {
        logApiError('Failed to fetch cloud drives:', error)
        this.cloudVendors = []
      }
      this.cloudVendorsLoaded = true
      return this.cloudVendors
    },

    async fetchCloudFolder(vendor: string, folderId: string | null = null): Promise<CloudListing> {
      try {
        const params = folderId ? { folder_id: folderId } : {}
        const body = ((await api.get(apiPath`/cloud-drives/${vendor}/list`, { params })).data ?? {}) as Partial<CloudListing>
        return {
          items: listOf(body.items),
          breadcrumb: listOf(body.breadcrumb),
          folder_id: body.folder_id ?? folderId ?? 'root',
          error: null,
        }
      } catch (error) {
        logApiError('Failed to list cloud folder:', error)
        const status = (error as { response?: { status?: number } }).response?.status
        return { items: [], breadcrumb: [], folder_id: folderId ?? 'root', error: status === 409 ? 'not_connected' : 'list_failed' }
      }
    },

    /** Starts the drive's sign-in in the system browser (the page itself outside the desktop). */
    async connectCloud(vendor: string): Promise<boolean> {
      const body = ((
        await reading('connect cloud drive', () => api.post(apiPath`/cloud-drives/${vendor}/connect`, { return_url: '/?openFiles=1' }))
      ).data ?? {}) as { redirect?: unknown }
      if (typeof body.redirect !== 'string' || !body.redirect) return false
      await oauthRedirect(body.redirect)
      return true
    },

    async disconnectCloud(vendor: string): Promise<boolean> {
      try {
        await api.delete(apiPath`/cloud-drives/${vendor}`)
        await this.fetchCloudVendors()
        return true
      } catch (error) {
        logApiError('Failed to disconnect cloud drive:', error)
        return false
      }
    },

    cloudItemUrl(vendor: string, itemId: string, mode = 'download'): string {
      return apiPath`/cloud-drives/${vendor}/items/${itemId}/${mode}`
    },

    async openCloudItem(vendor: string, itemId: string, mode = 'download'): Promise<string | null> {
      try {
        const answer = await api.get(this.cloudItemUrl(vendor, itemId, mode), { responseType: 'blob' })
        return URL.createObjectURL(answer.data as Blob)
      } catch (error) {
        logApiError('Failed to open cloud item:', error)
        return null
      }
    },

    async fetchFile(fileId: Id): Promise<FileRecord> {
      this.currentFileLoading = true
      try {
        const body = (await api.get(apiPath`/files/${fileId}`)).data as { data?: FileRecord; meta?: FileMeta }
        this.currentFile = body.data ?? null
        this.currentFileMeta = body.meta ?? null
        return body.data as FileRecord
      } catch (error) {
        logApiError('Failed to fetch file:', error)
        throw error
      } finally {
        this.currentFileLoading = false
      }
    },

    uploadFile({ data }: { data: { file: Blob; folder_id?: Id | null; name?: string } }): Promise<FileRecord> {
      return changing(this, 'upload file', async () => {
        const form = new FormData()
        form.append('file', data.file, data.name ?? (data.file as File).name ?? 'upload')
        if (data.folder_id !== null && data.folder_id !== undefined) form.append('folder_id', String(data.folder_id))
        if (data.name) form.append('name', data.name)
        const file = dataOf<FileRecord>((await api.post('/files/upload', form)).data)
        // An answer without an id is a failed upload.
        if (!file || file.id === undefined || file.id === null) throw new Error(`The upload of ${data.name ?? 'the file'} was not stored`)
        this.files.push(lightFile(file))
        return file
      })
    },

    updateFile(fileId: Id, { data }: { data: Record<string, unknown> }): Promise<FileRecord> {
      return changing(this, 'update file', async () => {
        const file = dataOf<FileRecord>((await api.put(apiPath`/files/${fileId}`, data)).data)
        const known = this.files.find((f) => same(f.id, fileId))
        if (known) Object.assign(known, lightFile(file))
        if (same(this.currentFile?.id, fileId)) this.currentFile = file
        return file
      })
    },

    deleteFile(fileId: Id): Promise<boolean> {
      return changing(this, 'delete file', async () => {
        await api.delete(apiPath`/files/${fileId}`)
        this.files = this.files.filter((f) => !same(f.id, fileId))
        if (same(this.currentFile?.id, fileId)) {
          this.currentFile = null
          this.currentFileMeta = null
        }
        useTabsStore().closeTabByResource('file', String(fileId))
        return true
      })
    },

    moveFile(fileId: Id, folderId: Id | null): Promise<FileRecord> {
      return changing(this, 'move file', async () => {
        const file = dataOf<FileRecord>((await api.post(apiPath`/files/${fileId}/move`, { folder_id: folderId })).data)
        const known = this.files.find((f) => same(f.id, fileId))
        if (known) Object.assign(known, lightFile(file))
        return file
      })
    },

    downloadFile(fileId: Id): Promise<{ url?: string }> {
      return reading('download file', async () => dataOf<{ url?: string }>((await api.get(apiPath`/files/${fileId}/download`)).data) ?? {})
    },

    previewFile(fileId: Id): Promise<{ url?: string }> {
      return reading('preview file', async () => dataOf<{ url?: string }>((await api.get(apiPath`/files/${fileId}/preview`)).data) ?? {})
    },

    grantAccess(fileId: Id, { data }: { data: Record<string, unknown> }): Promise<boolean> {
      return changing(this, 'grant access', async () => {
        await api.post(apiPath`/files/${fileId}/access/grant`, data)
        if (same(this.currentFile?.id, fileId)) await this.fetchFile(fileId)
        return true
      })
    },

    revokeAccess(fileId: Id, { data }: { data: Record<string, unknown> }): Promise<boolean> {
      return changing(this, 'revoke access', async () => {
        await api.post(apiPath`/files/${fileId}/access/revoke`, data)
        if (same(this.currentFile?.id, fileId)) await this.fetchFile(fileId)
        return true
      })
    },

    shareFile(fileId: Id, { data }: { data?: Record<string, unknown> } = {}): Promise<Record<string, unknown>> {
      return changing(this, 'share file', async () => {
        const share = dataOf<Record<string, unknown>>((await api.post(apiPath`/files/${fileId}/share`, data ?? {})).data)
        if (same(this.currentFile?.id, fileId) && this.currentFile) {
          this.currentFile = {
            ...this.currentFile,
            share_token: share.share_token as string,
            share_permission: share.share_permission as string,
          }
        }
        return share
      })
    },

    unshareFile(fileId: Id): Promise<boolean> {
      return changing(this, 'unshare file', async () => {
        await api.delete(apiPath`/files/${fileId}/share`)
        if (same(this.currentFile?.id, fileId) && this.currentFile) {
          this.currentFile = { ...this.currentFile, share_token: null, share_permission: null }
        }
        return true
      })
    },

    createFolder({ data }: { data: { name: string; parent_id?: Id | null } }): Promise<FolderRecord> {
      return changing(this, 'create folder', async () => {
        const folder = dataOf<FolderRecord>((await api.post('/file-folders', data)).data)
        this.folders.push(folder)
        return folder
      })
    },

    updateFolder(folderId: Id, { data }: { data: Record<string, unknown> }): Promise<FolderRecord> {
      return changing(this, 'update folder', async () => {
        const folder = dataOf<FolderRecord>((await api.put(apiPath`/file-folders/${folderId}`, data)).data)
        const at = this.folders.findIndex((f) => same(f.id, folderId))
        if (at >= 0) this.folders.splice(at, 1, folder)
        return folder
      })
    },

    deleteFolder(folderId: Id): Promise<boolean> {
      return changing(this, 'delete folder', async () => {
        await api.delete(apiPath`/file-folders/${folderId}`)
        this.folders = this.folders.filter((f) => !same(f.id, folderId))
        return true
      })
    },

    moveFolder(folderId: Id, parentId: Id | null): Promise<FolderRecord> {
      return changing(this, 'move folder', async () =>
        dataOf<FolderRecord>((await api.post(apiPath`/file-folders/${folderId}/move`, { parent_id: parentId })).data),
      )
    },

    fetchItemDetails(type: 'file' | 'folder', id: Id, activityPage = 1): Promise<ItemDetails> {
      return reading('fetch item details', async () =>
        dataOf<ItemDetails>((await api.get('/files/item-details', { params: { type, id, activity_page: activityPage } })).data),
      )
    },

    fetchMoreActivityLogs(fileId: Id, page: number) {
      return reading('fetch activity logs', async () => {
        const meta =
          ((await api.get(apiPath`/files/${fileId}`, { params: { activity_page: page } })).data as { meta?: FileMeta }).meta ?? {}
        return {
          logs: meta.recent_activity ?? [],
          page: meta.activity_page ?? page,
          lastPage: meta.activity_last_page ?? page,
          total: meta.activity_total ?? 0,
        }
      })
    },

    /** Access logging never disturbs the user: every failure is swallowed. */
    async logClientAccess(fileId: Id, action: string): Promise<void> {
      try {
        await api.post(apiPath`/files/${fileId}/log-access`, { action })
      } catch {
        // nothing to tell anyone
      }
    },

    async searchFiles(query: string): Promise<SearchHit[]> {
      if (typeof query !== 'string' || query.trim().length < 2) return []
      try {
        return listOf<SearchHit>(dataOf((await api.get('/files/search', { params: { q: query, limit: 50 } })).data))
      } catch (error) {
        logApiError('Failed to search files:', error)
        return []
      }
    },

    /** Every folder with its depth, for folder pickers; soft. */
    async fetchAllFolders(): Promise<{ id: Id; name: string; depth: number }[]> {
      try {
        return listOf(((await api.get('/file-folders/all')).data as { folders?: unknown } | null)?.folders)
      } catch (error) {
        logApiError('Failed to fetch folders:', error)
        return []
      }
    },

    rebuildSearchIndex(): Promise<unknown> {
      return changing(this, 'rebuild search index', async () => (await api.post('/files/rebuild-index')).data)
    },

    /** A folder opens its file manager tab, a file its own tab. */
    openFile(item: { id: Id; name?: string; display_name?: string; type?: string; mime_type?: string }) {
      const tabs = useTabsStore()
      const name = item.display_name ?? item.name ?? ''
      if (item.type === 'folder') {
        return tabs.openTab('file_dropper', String(item.id), { id: item.id, name, displayName: name, folder_id: item.id })
      }
      return tabs.openTab('file', String(item.id), { id: item.id, name, displayName: name, mime_type: item.mime_type })
    },

    handleFileCreated(event: FileEvent) {
      const entry = event?.display_entry
      if (!entry || entry.id === undefined) return
      const list = (entry.type === 'folder' ? this.folders : this.files) as (FileRecord | FolderRecord)[]
      if (!list.some((e) => same(e.id, entry.id))) list.push(entry.type === 'folder' ? entry : lightFile(entry as FileRecord))
    },

    handleFileUpdated(event: FileEvent) {
      const entry = event?.display_entry
      if (!entry || entry.id === undefined) return
      const known = (entry.type === 'folder' ? this.folders : this.files).find((e) => same(e.id, entry.id))
      if (known) Object.assign(known, entry.type === 'folder' ? entry : lightFile(entry as FileRecord))
    },

    handleFileDeleted(event: FileEvent) {
      const id = event?.id
      if (id === undefined || id === null) return
      this.files = this.files.filter((f) => !same(f.id, id))
      this.folders = this.folders.filter((f) => !same(f.id, id))
      if (same(this.currentFile?.id, id)) {
        this.currentFile = null
        this.currentFileMeta = null
      }
    },
  },
})

onSessionEnd('files', () => useFilesStore().$reset())
