import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useFilesStore } = await import('./files')
const { useTabsStore } = await import('../../../frame/stores/tabs')
const { api } = await import('../../../core/http/api')

const suite = await simulatorSuite()
const { sim } = suite

type Logged = { method: string; path: string; query?: Record<string, string> }
const requests = async () => ((await sim.control('GET', '/control/requests')) as { requests: Logged[] }).requests
const fault = (method: string, path: string, status: number) => sim.control('POST', '/control/faults', { method, path, status, count: 1 })

describe('files and folders', () => {
  it('loads the whole list, a folder’s contents, and moves a file into a new folder', async () => {
    await signInTo(sim, sim.workspaces[0])
    const files = useFilesStore()
    await files.fetchFiles()
    expect(files.folders.map((f) => f.name)).toEqual(expect.arrayContaining(['Invoices', 'Photos', '2024']))
    const invoices = await files.fetchFolderContents('ff-1', 1, 50)
    expect([invoices.folders.map((f) => f.name), invoices.files.map((f) => f.name), invoices.files_meta]).toEqual([
      ['2024'],
      ['march.pdf'],
      { page: 1, last_page: 1, total: 1 },
    ])
    const folder = await files.createFolder({ data: { name: 'Scans', parent_id: null } })
    expect(files.folders.at(-1)?.id).toBe(folder.id)
    expect((await files.moveFile('fi-3', folder.id)).folder_id).toBe(folder.id)
    expect((await files.fetchFolderContents(folder.id, 1, 50)).files.map((f) => f.id)).toEqual(['fi-3'])
  })

  it('renames files and folders, refusing a blank name', async () => {
    await signInTo(sim, sim.workspaces[0])
    const files = useFilesStore()
    await files.fetchFiles()
    expect((await files.updateFile('fi-1', { data: { name: 'brand.png' } })).name).toBe('brand.png')
    expect(files.files.find((f) => f.id === 'fi-1')?.name).toBe('brand.png')
    expect((await files.updateFolder('ff-2', { data: { name: 'Pictures' } })).name).toBe('Pictures')
    expect(files.folders.find((f) => f.id === 'ff-2')?.name).toBe('Pictures')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(files.updateFile('fi-1', { data: { name: '  ' } })).rejects.toMatchObject({ response: { status: 422 } })
  })

  it('a refused move passes the error on; a failed listing answers an empty folder', async () => {
    await signInTo(sim, sim.workspaces[0])
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const files = useFilesStore()
    await expect(files.moveFolder('ff-1', 'ff-3')).rejects.toMatchObject({ response: { status: 422 } })
    expect(await files.fetchFolderContents('missing', 1, 50)).toEqual({ folders: [], files: [], files_meta: null, folder_activity: [] })
  })

  it('opens a folder in the file manager and a file in its own tab', () => {
    const files = useFilesStore()
    files.openFile({ id: 'ff-1', name: 'Invoices', type: 'folder' })
    expect(useTabsStore().activeTab).toMatchObject({
      type: 'file_dropper',
      resource_id: 'ff-1',
      data: { folder_id: 'ff-1', displayName: 'Invoices' },
    })
    files.openFile({ id: 'fi-2', name: 'march.pdf', mime_type: 'application/pdf' })
    expect(useTabsStore().activeTab).toMatchObject({ type: 'file', resource_id: 'fi-2', data: { mime_type: 'application/pdf' } })
  })
})

describe('the current file', () => {
  it('loads record and meta into the getters; a change replaces it; deleting clears it and closes its tab', async () => {
    await signInTo(sim, sim.workspaces[0])
    const files = useFilesStore()
    expect([files.currentData, files.currentActivity, files.isPreviewable, files.lastViewedBy]).toEqual([{}, [], false, null])
    await files.fetchFiles()
    await files.fetchFile('fi-1')
    expect(files.currentData).toEqual({ description: 'Our logo', tags: ['brand'] })
    expect(files.currentActivity.map((a) => a.action)).toEqual(['uploaded'])
    expect([files.isPreviewable, files.lastViewedBy?.name, files.currentRecentActivity[0].action]).toEqual([true, 'Ada Staff', 'viewed'])
    // the list keeps the record without its heavy parts
    expect(files.files.find((f) => f.id === 'fi-1')).not.toHaveProperty('data')

    const saved = await files.updateFile('fi-1', { data: { data: { description: 'Logo', tags: [] } } })
    expect([files.currentFile, files.files.find((f) => f.id === 'fi-1')]).toEqual([
      saved,
      expect.not.objectContaining({ data: expect.anything() }),
    ])

    const shared = await files.shareFile('fi-1', { data: { permission: 'read', expires_in_days: 30 } })
    expect(files.currentFile?.share_token).toBe(shared.share_token)
    await files.unshareFile('fi-1')
    expect([files.currentFile?.share_token, files.currentFile?.share_permission]).toEqual([null, null])

    files.openFile({ id: 'fi-1', name: 'logo.png' })
    await files.deleteFile('fi-1')
    expect([files.currentFile, files.currentFileMeta, files.files.some((f) => f.id === 'fi-1')]).toEqual([null, null, false])
    expect(useTabsStore().tabs.some((t) => t.type === 'file' && t.resource_id === 'fi-1')).toBe(false)
  })

  it('pages the access log and fetches item details; a download adds the newest entry', async () => {
    await signInTo(sim, sim.workspaces[0])
    const files = useFilesStore()
    const more = await files.fetchMoreActivityLogs('fi-1', 3)
    expect([more.logs.length, more.page, more.lastPage, more.total]).toEqual([4, 3, 3, 24])
    const { url } = await files.downloadFile('fi-1')
    const details = await files.fetchItemDetails('file', 'fi-1')
    expect([details.access_logs?.[0].action, details.last_downloaded_by?.name, details.activity_total]).toEqual([
      'downloaded',
      'Ada Staff',
      25,
    ])
    expect((await api.get(url!, { responseType: 'text' })).status).toBe(200)
  })
})

describe('uploads', () => {
  // Browsers tag their form data; the test DOM's lacks the tag axios looks for.
  Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: 'FormData', configurable: true })

  it('sends the file, folder and name; the stored bytes are the same', async () => {
    await signInTo(sim, sim.workspaces[0])
    const files = useFilesStore()
    const bytes = new Uint8Array([0, 255, 13, 10, 45, 45, 1])
    const stored = await files.uploadFile({
      data: { file: new File([bytes], 'scan 1.bin', { type: 'application/octet-stream' }), folder_id: 'ff-2', name: 'Scan ü 1.bin' },
    })
    expect([stored.name, stored.folder_id, stored.size, files.files.at(-1)?.id]).toEqual(['Scan ü 1.bin', 'ff-2', 7, stored.id])
    const { url } = await files.downloadFile(stored.id)
    const back = await api.get(url!, { responseType: 'arraybuffer' })
    expect(new Uint8Array(back.data as ArrayBuffer)).toEqual(bytes)
  })

  it('a refused upload is logged and passed on, and nothing is added', async () => {
    await signInTo(sim, sim.workspaces[0])
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const files = useFilesStore()
    await expect(files.uploadFile({ data: { file: new File([], 'empty.txt'), name: 'empty.txt' } })).rejects.toMatchObject({
      response: { status: 422 },
    })
    expect([files.files, files.saving, errors.mock.calls[0][0]]).toEqual([[], false, 'Failed to upload file:'])
  })
})

describe('soft reads and rethrowing changes', () => {
  it.each([
    ['fetchFiles', 'GET', '/api/files', (s: Store) => s.fetchFiles(), { folders: [], files: [] }],
    [
      'fetchFolderContents',
      'GET',
      '/api/files',
      (s: Store) => s.fetchFolderContents('ff-1', 1, 50),
      { folders: [], files: [], files_meta: null, folder_activity: [] },
    ],
    ['fetchCloudVendors', 'GET', '/api/cloud-drives', (s: Store) => s.fetchCloudVendors(), []],
    ['searchFiles', 'GET', '/api/files/search', (s: Store) => s.searchFiles('logo'), []],
    ['openCloudItem', 'GET', '/api/cloud-drives/dropbox/items/cd-2/download', (s: Store) => s.openCloudItem('dropbox', 'cd-2'), null],
    ['disconnectCloud', 'DELETE', '/api/cloud-drives/dropbox', (s: Store) => s.disconnectCloud('dropbox'), false],
  ])('%s answers empty when the server fails', async (_name, method, path, run, empty) => {
    await signInTo(sim, sim.workspaces[0])
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await fault(method, path, 500)
    expect(await run(useFilesStore())).toEqual(empty)
    expect(errors).toHaveBeenCalledWith(expect.stringMatching(/^Failed to /), expect.stringContaining('500'))
  })

  it.each([
    ['fetchFile', 'GET', '/api/files/fi-1', (s: Store) => s.fetchFile('fi-1'), 'Failed to fetch file:'],
    ['updateFile', 'PUT', '/api/files/fi-1', (s: Store) => s.updateFile('fi-1', { data: { name: 'x' } }), 'Failed to update file:'],
    ['createFolder', 'POST', '/api/file-folders', (s: Store) => s.createFolder({ data: { name: 'X' } }), 'Failed to create folder:'],
    ['deleteFolder', 'DELETE', '/api/file-folders/ff-2', (s: Store) => s.deleteFolder('ff-2'), 'Failed to delete folder:'],
    ['downloadFile', 'GET', '/api/files/fi-1/download', (s: Store) => s.downloadFile('fi-1'), 'Failed to download file:'],
    ['ensureFolderPath', 'POST', '/api/file-folders/ensure-path', (s: Store) => s.ensureFolderPath('A/B'), 'Failed to ensure folder path:'],
    [
      'fetchItemDetails',
      'GET',
      '/api/files/item-details',
      (s: Store) => s.fetchItemDetails('file', 'fi-1'),
      'Failed to fetch item details:',
    ],
    [
      'grantAccess',
      'POST',
      '/api/files/fi-1/access/grant',
      (s: Store) => s.grantAccess('fi-1', { data: { user_id: 12 } }),
      'Failed to grant access:',
    ],
  ])('%s logs the failure and passes it on, leaving saving off', async (_name, method, path, run, logged) => {
    await signInTo(sim, sim.workspaces[0])
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await fault(method, path, 503)
    const files = useFilesStore()
    await expect(run(files)).rejects.toMatchObject({ response: { status: 503 } })
    expect([files.saving, errors.mock.calls[0][0]]).toEqual([false, logged])
  })

  it('access logging swallows every failure without a log', async () => {
    await signInTo(sim, sim.workspaces[0])
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    await fault('POST', '/api/files/fi-1/log-access', 500)
    await expect(useFilesStore().logClientAccess('fi-1', 'printed')).resolves.toBeUndefined()
    expect(errors).not.toHaveBeenCalled()
  })

  it('a search below two characters sends nothing', async () => {
    await signInTo(sim, sim.workspaces[0])
    await sim.control('DELETE', '/control/requests')
    const files = useFilesStore()
    expect([await files.searchFiles(''), await files.searchFiles(' l ')]).toEqual([[], []])
    expect((await requests()).filter((r) => r.path === '/api/files/search')).toEqual([])
    expect((await files.searchFiles('ma')).map((h) => h.id)).toEqual(['fi-2'])
  })
})

describe('cloud drives', () => {
  it('lists a connected drive, answers not_connected for a 409 and list_failed for another failure', async () => {
    await signInTo(sim, sim.workspaces[0])
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const files = useFilesStore()
    const vendors = await files.fetchCloudVendors()
    expect([vendors.map((v) => v.key), files.cloudVendorsLoaded]).toEqual([['gdrive', 'dropbox', 'onedrive'], true])
    const root = await files.fetchCloudFolder('dropbox')
    expect([root.items.map((i) => i.name), root.folder_id, root.error]).toEqual([['Shared', 'budget.txt'], 'root', null])
    expect(await files.fetchCloudFolder('gdrive', 'cd-1')).toEqual({ items: [], breadcrumb: [], folder_id: 'cd-1', error: 'not_connected' })
    await fault('GET', '/api/cloud-drives/dropbox/list', 502)
    expect((await files.fetchCloudFolder('dropbox')).error).toBe('list_failed')
    expect(files.cloudItemUrl('dropbox', 'a/b c')).toBe('/cloud-drives/dropbox/items/a%2Fb%20c/download')
  })

  it('connecting opens the sign-in in the system browser, marked for the desktop', async () => {
    await signInTo(sim, sim.workspaces[0])
    expect(await useFilesStore().connectCloud('gdrive')).toBe(true)
    const opened = suite.host.calls.find((c) => c.cmd === 'plugin:shell|open')
    const address = new URL(String(opened?.args.path))
    expect([address.pathname, address.searchParams.get('desktop'), address.searchParams.get('return_url')]).toEqual([
      '/__provider/cloud/gdrive',
      'osx',
      '/?openFiles=1',
    ])
  })
})

describe('realtime handlers', () => {
  it('add once, merge without heavy parts, and remove from both lists and the current file', () => {
    const files = useFilesStore()
    files.handleFileCreated({ display_entry: { id: 'f1', name: 'a.txt', type: 'file', data: { description: 'x' } } })
    files.handleFileCreated({ display_entry: { id: 'f1', name: 'a.txt', type: 'file' } })
    files.handleFileCreated({ display_entry: { id: 'd1', name: 'Docs', type: 'folder' } })
    expect([files.files, files.folders.map((f) => f.id)]).toEqual([[{ id: 'f1', name: 'a.txt', type: 'file' }], ['d1']])
    files.handleFileUpdated({ display_entry: { id: 'f1', name: 'b.txt', type: 'file', extracted_text: 'long' } })
    expect(files.files).toEqual([{ id: 'f1', name: 'b.txt', type: 'file' }])
    files.currentFile = { id: 'f1', name: 'b.txt' }
    files.handleFileDeleted({ id: 'f1' })
    files.handleFileDeleted({ id: 'd1' })
    expect([files.files, files.folders, files.currentFile]).toEqual([[], [], null])
  })
})

type Store = ReturnType<typeof useFilesStore>
