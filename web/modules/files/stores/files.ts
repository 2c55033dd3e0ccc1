// The client of the workspace's file storage: folders and files, their moves,
// downloads and shares, as the explorer and the file views use them.
import { defineStore } from 'pinia'
import { api } from '../../../core/http/api'
import { apiPath } from '../../../core/http/apiPath'
import { describeError } from '../../../core/logging/describeError'
import { useTabsStore } from '../../../frame/stores/tabs'

export interface FileRecord {
  id: string | number
  name: string
  display_name?: string
  mime_type?: string
  size?: number
  folder_id?: string | number | null
  [field: string]: unknown
}

export interface FolderRecord {
  id: string | number
  name: string
  parent_id?: string | number | null
  [field: string]: unknown
}

export interface FolderContents {
  folders: FolderRecord[]
  files: FileRecord[]
  files_meta: { page?: number; last_page?: number; total?: number } | null
  folder_activity: Record<string, unknown>[]
}

// The heavy parts of a record stay out of the store's lists.
const HEAVY = ['data', 'activity', 'extracted_text']

const light = (file: FileRecord): FileRecord => Object.fromEntries(Object.entries(file).filter(([key]) => !HEAVY.includes(key))) as FileRecord

const dataOf = <T>(body: unknown): T => ((body as { data?: T } | null)?.data ?? body) as T

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])

export const useFilesStore = defineStore('files', {
  state: () => ({
    files: [] as FileRecord[],
    folders: [] as FolderRecord[],
    loading: false,
    saving: false,
  }),

  actions: {
    async fetchFiles() {
      this.loading = true
      try {
        const data = dataOf<{ folders?: unknown; files?: unknown }>((await api.get('/files')).data) ?? {}
        this.folders = listOf<FolderRecord>(data.folders)
        this.files = listOf<FileRecord>(data.files).map(light)
      } catch (error) {
        console.error('Failed to fetch files:', describeError(error))
      } finally {
        this.loading = false
      }
      return { folders: this.folders, files: this.files }
    },

    async fetchFolderContents(folderId: string | number | null = null, page = 1, pageSize?: number): Promise<FolderContents> {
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
        console.error('Failed to fetch folder contents:', describeError(error))
        return { folders: [], files: [], files_meta: null, folder_activity: [] }
      }
    },

    async createFolder({ data }: { data: { name: string; parent_id?: string | number | null } }): Promise<FolderRecord> {
      this.saving = true
      try {
        const folder = dataOf<FolderRecord>((await api.post('/file-folders', data)).data)
        this.folders.push(folder)
        return folder
      } catch (error) {
        console.error('Failed to create folder:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async moveFile(fileId: string | number, folderId: string | number | null): Promise<FileRecord> {
      this.saving = true
      try {
        const file = dataOf<FileRecord>((await api.post(apiPath`/files/${fileId}/move`, { folder_id: folderId })).data)
        const known = this.files.find((f) => String(f.id) === String(fileId))
        if (known) Object.assign(known, light(file))
        return file
      } catch (error) {
        console.error('Failed to move file:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async moveFolder(folderId: string | number, parentId: string | number | null): Promise<FolderRecord> {
      this.saving = true
      try {
        return dataOf<FolderRecord>((await api.post(apiPath`/file-folders/${folderId}/move`, { parent_id: parentId })).data)
      } catch (error) {
        console.error('Failed to move folder:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async updateFile(fileId: string | number, { data }: { data: Record<string, unknown> }): Promise<FileRecord> {
      this.saving = true
      try {
        const file = dataOf<FileRecord>((await api.put(apiPath`/files/${fileId}`, data)).data)
        const known = this.files.find((f) => String(f.id) === String(fileId))
        if (known) Object.assign(known, light(file))
        return file
      } catch (error) {
        console.error('Failed to update file:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async updateFolder(folderId: string | number, { data }: { data: Record<string, unknown> }): Promise<FolderRecord> {
      this.saving = true
      try {
        const folder = dataOf<FolderRecord>((await api.put(apiPath`/file-folders/${folderId}`, data)).data)
        const at = this.folders.findIndex((f) => String(f.id) === String(folderId))
        if (at >= 0) this.folders.splice(at, 1, folder)
        return folder
      } catch (error) {
        console.error('Failed to update folder:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async deleteFile(fileId: string | number) {
      this.saving = true
      try {
        await api.delete(apiPath`/files/${fileId}`)
        this.files = this.files.filter((f) => String(f.id) !== String(fileId))
        return true
      } catch (error) {
        console.error('Failed to delete file:', describeError(error))
        throw error
      } finally {
        this.saving = false
      }
    },

    async downloadFile(fileId: string | number): Promise<{ url?: string }> {
      return dataOf<{ url?: string }>((await api.get(apiPath`/files/${fileId}/download`)).data) ?? {}
    },

    async shareFile(fileId: string | number, { data }: { data?: Record<string, unknown> } = {}) {
      return dataOf<Record<string, unknown>>((await api.post(apiPath`/files/${fileId}/share`, data ?? {})).data)
    },

    /** A folder opens its file manager tab, a file its own tab. */
    openFile(item: { id: string | number; name?: string; display_name?: string; type?: string; mime_type?: string }) {
      const tabs = useTabsStore()
      const name = item.display_name ?? item.name ?? ''
      if (item.type === 'folder') {
        return tabs.openTab('file_dropper', String(item.id), { id: item.id, name, displayName: name, folder_id: item.id })
      }
      return tabs.openTab('file', String(item.id), { id: item.id, name, displayName: name, mime_type: item.mime_type })
    },
  },
})
