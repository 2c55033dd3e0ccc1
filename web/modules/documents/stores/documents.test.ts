import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useDocumentsStore, documentIndexEntry } = await import('./documents')
const { useExplorerStore } = await import('../../../frame/stores/explorer')

const { sim } = await simulatorSuite()

describe('documents and document folders', () => {
  it('a created folder goes into the explorer’s document index among the folders, and documents move into it', async () => {
    await signInTo(sim, sim.workspaces[0])
    const explorer = useExplorerStore()
    await explorer.initialize()
    const documents = useDocumentsStore()
    const folder = await documents.createDocument({ data: { name: 'Board', type: 'folder', parent_id: null } })
    expect(explorer.indexes.documents.items.map((d) => d.display_name).slice(0, 3)).toEqual(['Board', 'Contracts', 'Policies'])
    await documents.moveDocument('d-4', folder.id)
    const inside = await documents.fetchFolderContents(folder.id, 1, 50)
    expect(inside.items.map((d) => d.id)).toEqual(['d-4'])
    expect((await documents.fetchFolderContents('d-1')).items.map((d) => d.name)).toEqual(['NDA Brightwater'])
    explorer.$reset()
  })

  it.each([
    ['a record with a name', { id: 1, name: 'Plan', type: 'folder' }, { id: 1, display_name: 'Plan', sort_key: 'plan', type: 'folder', parent_id: null, is_active: true }],
    ['a record with a display name and sort key', { id: 2, display_name: 'Notes', sort_key: 'zz', is_active: false, parent_id: 5 }, { id: 2, display_name: 'Notes', sort_key: 'zz', type: 'document', parent_id: 5, is_active: false }],
    ['no record', null, null],
  ])('the index entry of %s', (_case, record, entry) => {
    expect(documentIndexEntry(record)).toEqual(entry)
  })
})
