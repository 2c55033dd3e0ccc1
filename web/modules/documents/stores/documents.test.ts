import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useDocumentsStore, documentIndexEntry } = await import('./documents')
const { useExplorerStore } = await import('../../../frame/stores/explorer')
const { useTabsStore } = await import('../../../frame/stores/tabs')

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
    [
      'a record with a name',
      { id: 1, name: 'Plan', type: 'folder' },
      { id: 1, display_name: 'Plan', sort_key: 'plan', type: 'folder', parent_id: null, is_active: true },
    ],
    [
      'a record with a display name and sort key',
      { id: 2, display_name: 'Notes', sort_key: 'zz', is_active: false, parent_id: 5 },
      { id: 2, display_name: 'Notes', sort_key: 'zz', type: 'document', parent_id: 5, is_active: false },
    ],
    ['no record', null, null],
  ])('the index entry of %s', (_case, record, entry) => {
    expect(documentIndexEntry(record)).toEqual(entry)
  })
})

describe('the current document', () => {
  it('loads into the getters; changes follow into the list and the explorer; deleting closes its tab and leaves the index', async () => {
    await signInTo(sim, sim.workspaces[0])
    const explorer = useExplorerStore()
    await explorer.initialize()
    const documents = useDocumentsStore()
    expect([documents.currentContent, documents.currentData, documents.currentActivity]).toEqual([null, {}, []])
    await documents.fetchDocuments()
    await documents.fetchDocument('d-4')
    expect([documents.currentContent, documents.currentData.include_header, documents.currentActivity.map((a) => a.action)]).toEqual([
      { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Handbook' }] }] },
      true,
      ['created'],
    ])
    await documents.updateDocument('d-4', { data: { name: 'Staff handbook' } })
    expect([documents.currentDocument?.name, documents.documents.find((d) => d.id === 'd-4')?.name]).toEqual([
      'Staff handbook',
      'Staff handbook',
    ])
    expect(documents.documents.find((d) => d.id === 'd-4')).not.toHaveProperty('content')
    expect(explorer.indexes.documents.items.find((d) => d.id === 'd-4')?.display_name).toBe('Staff handbook')

    const share = await documents.shareDocument('d-4', { data: { permission: 'edit', expires_in_days: 30 } })
    expect([documents.currentDocument?.share_token, documents.currentDocument?.share_permission]).toEqual([share.share_token, 'edit'])
    await documents.unshareDocument('d-4')
    expect(documents.currentDocument?.share_token).toBeNull()

    documents.openDocument({ id: 'd-4', name: 'Staff handbook' })
    await documents.deleteDocument('d-4')
    expect([documents.currentDocument, documents.documents.some((d) => d.id === 'd-4')]).toEqual([null, false])
    expect(useTabsStore().tabs.some((t) => t.type === 'document' && t.resource_id === 'd-4')).toBe(false)
    expect(explorer.indexes.documents.items.some((d) => d.id === 'd-4')).toBe(false)
    explorer.$reset()
  })

  it('path, details pages and search; a one-character search sends nothing', async () => {
    await signInTo(sim, sim.workspaces[0])
    const documents = useDocumentsStore()
    expect(await documents.fetchPath('d-3')).toEqual([
      { id: 'd-1', name: 'Contracts' },
      { id: 'd-3', name: 'NDA Brightwater' },
    ])
    await documents.fetchDocument('d-3')
    await documents.logClientAccess('d-3', 'printed')
    const more = await documents.fetchMoreActivityLogs('d-3', 1)
    expect([more.logs.map((l) => l.action), more.page, more.lastPage, more.total]).toEqual([['printed', 'viewed'], 1, 1, 2])
    await sim.control('DELETE', '/control/requests')
    expect(await documents.searchDocuments('h')).toEqual([])
    const logged = ((await sim.control('GET', '/control/requests')) as { requests: { path: string }[] }).requests
    expect(logged.filter((r) => r.path === '/api/documents/search')).toEqual([])
    expect((await documents.searchDocuments('hand')).map((d) => d.id)).toEqual(['d-4'])
  })

  it('soft reads answer empty on failure; access-rule changes pass the refusal on', async () => {
    await signInTo(sim, sim.workspaces[0])
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const documents = useDocumentsStore()
    await sim.control('POST', '/control/faults', { path: '/api/documents/*', status: 500, count: 3 })
    expect([await documents.fetchPath('d-3'), await documents.fetchGrantees('a', 'user'), await documents.searchDocuments('hand')]).toEqual(
      [[], { users: [], departments: [], permission_groups: [] }, []],
    )
    expect(errors.mock.calls.map((c) => c[0])).toEqual([
      'Failed to fetch path:',
      'Failed to fetch grantees:',
      'Failed to search documents:',
    ])
    // d-4 belongs to Grace; Ada may read its rules but not change them
    expect((await documents.fetchAccessRules('d-4')).is_owner).toBe(false)
    await expect(documents.addAccessRule('d-4', { grantee_type: 'everyone', grantee_id: null, permission: 'view' })).rejects.toMatchObject({
      response: { status: 403 },
    })
    expect(errors.mock.calls.at(-1)?.[0]).toBe('Failed to add access rule:')
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/documents/d-3', status: 404, count: 1 })
    await expect(documents.fetchDocument('d-3')).rejects.toMatchObject({ response: { status: 404 } })
    expect(documents.currentDocumentLoading).toBe(false)
  })

  it('the owner adds, changes and removes rules, and sees the folder rules inherited', async () => {
    await signInTo(sim, sim.workspaces[0])
    const documents = useDocumentsStore()
    const access = await documents.fetchAccessRules('d-3')
    expect([access.data, access.inherited.map((r) => r.inherited_from), access.is_owner]).toEqual([[], ['Contracts'], true])
    const grantees = await documents.fetchGrantees('', 'department')
    const rule = await documents.addAccessRule('d-3', {
      grantee_type: 'department',
      grantee_id: grantees.departments[1].id,
      permission: 'view',
    })
    expect([rule.grantee_name, (await documents.updateAccessRule('d-3', rule.id, { permission: 'edit' })).permission]).toEqual([
      'Support',
      'edit',
    ])
    expect(await documents.removeAccessRule('d-3', rule.id)).toBe(true)
    expect((await documents.fetchAccessRules('d-3')).data).toEqual([])
  })
})
