import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useFilesStore } = await import('./files')
const { useTabsStore } = await import('../../../frame/stores/tabs')

const { sim } = await simulatorSuite()

describe('files and folders', () => {
  it('loads the whole list, a folder’s contents, and moves a file into a new folder', async () => {
    await signInTo(sim, sim.workspaces[0])
    const files = useFilesStore()
    await files.fetchFiles()
    expect(files.folders.map((f) => f.name)).toEqual(expect.arrayContaining(['Invoices', 'Photos', '2024']))
    const invoices = await files.fetchFolderContents('ff-1', 1, 50)
    expect([invoices.folders.map((f) => f.name), invoices.files.map((f) => f.name), invoices.files_meta]).toEqual([['2024'], ['march.pdf'], { page: 1, last_page: 1, total: 1 }])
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
    expect(useTabsStore().activeTab).toMatchObject({ type: 'file_dropper', resource_id: 'ff-1', data: { folder_id: 'ff-1', displayName: 'Invoices' } })
    files.openFile({ id: 'fi-2', name: 'march.pdf', mime_type: 'application/pdf' })
    expect(useTabsStore().activeTab).toMatchObject({ type: 'file', resource_id: 'fi-2', data: { mime_type: 'application/pdf' } })
  })
})
