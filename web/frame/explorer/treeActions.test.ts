import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

vi.mock('../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { signInTo } = await import('../../core/testing/session')
const { useExplorerStore } = await import('../stores/explorer')
const { useTabsStore } = await import('../stores/tabs')
const { useFilesStore } = await import('../../modules/files/stores/files')
const { useInboxStore } = await import('../../modules/inbox/stores/inbox')
const { treeDeps } = await import('./treeDeps')
const { buildTopLevel } = await import('./treeModel')
const { cleanWhatsAppNumber, dropOn, loadChildren, mergeRequestText, openNode } = await import('./treeActions')
const { DIRECTORY_TYPES } = await import('../stores/explorer/directoryTypes')
const { i18n } = await import('../../core/i18n')

type Node = import('./treeModel').TreeNode

const { sim } = await simulatorSuite()

/** The tree of Ada's workspace, as the explorer builds it. */
async function tree() {
  await signInTo(sim, sim.workspaces[0])
  const explorer = useExplorerStore()
  await explorer.initialize()
  const inbox = useInboxStore()
  await inbox.loadInboxes()
  const files = useFilesStore()
  await files.fetchFiles()
  await sim.control('DELETE', '/control/requests')
  const nodes = buildTopLevel(explorer.orderedStructure, {
    structure: explorer.structure,
    indexes: explorer.indexes,
    directoryTypes: DIRECTORY_TYPES,
    inboxes: inbox.inboxes,
    files: { folders: files.folders, files: files.files },
    userId: 7,
    t: (k) => i18n.global.t(k),
    te: (k) => i18n.global.te(k),
  })
  const find = (path: string, list: Node[] = nodes): Node | undefined => {
    for (const node of list) {
      if (node.path === path) return node
      const inside = find(path, node.children ?? [])
      if (inside) return inside
    }
  }
  return { sim, explorer, nodes, find: (path: string) => find(path)! }
}

describe('opening entries', () => {
  it.each([
    ['a customer', '/virtual/customers/2', true, ['contact', '2', true]],
    ['a customer by double click', '/virtual/customers/2', false, ['contact', '2', false]],
    ['a task folder', '/tasks/t-1', true, ['task', 't-1', true]],
    ['a task file', '/tasks/t-3/2025-03-01/tf-1', true, ['task_file', 'tf-1', true]],
    ['a task document', '/tasks/t-3/2025-03-01/tf-2', true, ['document', 'd-5', true]],
    ['a document', '/documents/d-4', true, ['document', 'd-4', true]],
    ['a file', '/files/fi-1', true, ['file', 'fi-1', true]],
    ['a team member', '/team/12', true, ['user', '12', true]],
    ['a department', '/departments/dep-1', true, ['department', 'dep-1', true]],
    ['a listener, not a preview type', '/listeners/l-1', true, ['listener', 'l-1', false]],
    ['a deal', '/deals/deal-001', true, ['deal', 'deal-001', true]],
    ['an inbox', '/inbox/1', true, ['inbox', '1', true]],
    ['a to-do list', '/todo_lists/td-1', true, ['todo_list_item', 'td-1', false]],
    ['a module record of the operations directory', '/operations/jobs/wj-1', true, ['wrenvo_job_item', 'wj-1', false]],
    ['a virtual directory', '/virtual/suppliers', true, ['native_contacts', 'suppliers', false]],
    ['a top-level directory with a menu tab', '/documents', true, ['document_index', 'root', false]],
  ])('%s opens its tab', async (_case, path, single, [type, resourceId, preview]) => {
    const { find } = await tree()
    expect(openNode(find(path), single as boolean, treeDeps())).toBe(true)
    expect(useTabsStore().activeTab).toMatchObject({ type, resource_id: resourceId, is_preview: preview })
  })

  it("a build opens the builder's tab naming it, and tells a builder tab already open", async () => {
    await tree()
    const heard: unknown[] = []
    const hear = (e: Event) => heard.push((e as CustomEvent).detail)
    window.addEventListener('explorer:open-brief', hear)
    try {
      const build: Node = {
        type: 'file',
        icon: 'mdi-puzzle-outline',
        id: 'b-504',
        name: 'Job Tracker',
        displayName: 'Job Tracker',
        path: '/builds/504',
        entityType: 'builds_item',
        entityId: 504,
      }
      expect(openNode(build, true, treeDeps())).toBe(true)
    } finally {
      window.removeEventListener('explorer:open-brief', hear)
    }
    expect(useTabsStore().activeTab).toMatchObject({
      type: 'native_extension_builder',
      resource_id: 'extension_builder',
      data: { openBriefId: 504, name: 'Job Tracker' },
    })
    expect(heard).toEqual([{ briefId: 504, name: 'Job Tracker' }])
  })

  it('a directory without a menu tab only expands', async () => {
    const { find } = await tree()
    expect(openNode(find('/departments'), true, treeDeps())).toBe(false)
    expect(useTabsStore().tabs).toEqual([])
  })
})

describe('children on demand', () => {
  it.each([
    ['a file folder', '/files/ff-1', ['/files/ff-1/ff-3', '/files/ff-1/fi-2']],
    ['a document folder', '/documents/d-1', ['/documents/d-1/d-3']],
    ['an inbox’s drafts, untitled ones named so', '/inbox/1/drafts', ['/inbox/1/drafts/dr-1', '/inbox/1/drafts/dr-2']],
    ['a to-do list, its open items only', '/todo_lists/td-1', ['/todo_lists/td-1/tdi-2', '/todo_lists/td-1/tdi-3']],
    ['the trash', '/files/trash', ['/files/trash/fi-9']],
  ])('%s', async (_case, path, children) => {
    const { find } = await tree()
    const loaded = await loadChildren(find(path), treeDeps())
    expect(loaded.map((n) => n.path)).toEqual(children)
  })

  it('a draft without a subject is named so, and opens its compose tab', async () => {
    const { find } = await tree()
    const [, untitled] = await loadChildren(find('/inbox/1/drafts'), treeDeps())
    expect(untitled.displayName).toBe(i18n.global.t('label_no_subject'))
    openNode(untitled, true, treeDeps())
    expect(useTabsStore().activeTab).toMatchObject({ type: 'compose', resource_id: 'dr-2', data: { integration_id: 1 } })
  })

  it('a module directory without an index loads its data; a failure gives an empty list and a warning with the status', async () => {
    const { sim, find } = await tree()
    const moduleNode: Node = { ...find('/demo_items'), children: undefined, lazy: 'module_data' }
    expect((await loadChildren(moduleNode, treeDeps())).map((n) => [n.path, n.entityType])).toEqual([
      ['/demo_items/dm-1', 'demo_items_item'],
      ['/demo_items/dm-2', 'demo_items_item'],
    ])
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', {
      method: 'GET',
      path: '/api/installed-extensions/ext_demo/data/demo_items',
      status: 503,
      count: 1,
    })
    expect(await loadChildren({ ...find('/demo_items'), lazy: 'module_data' }, treeDeps())).toEqual([])
    expect(warn).toHaveBeenCalledWith('Explorer: Failed to load ext-data for demo_items:', 503)
  })
})

describe('drops', () => {
  const file = (id: string, parentId: string | null, type = 'file') => ({ kind: 'file' as const, data: { id, name: id, type, parentId } })

  it('a file dropped on another folder moves there; on its own folder nothing happens', async () => {
    const { sim, find } = await tree()
    expect(await dropOn(find('/files/ff-2'), file('fi-3', 'ff-2'), treeDeps())).toEqual({ kind: 'none' })
    expect(await requestsTo(sim, '/api/files/fi-3/move')).toEqual([])
    expect(await dropOn(find('/files/ff-2'), file('fi-2', 'ff-1'), treeDeps())).toEqual({
      kind: 'changed',
      reload: ['ff-1', 'ff-2'],
      filesChanged: true,
    })
    expect((await requestsTo(sim, '/api/files/fi-2/move')).map((r) => r.body)).toEqual([{ folder_id: 'ff-2' }])
  })

  it('a folder dropped on itself does nothing, and one dropped on the empty area moves to the top', async () => {
    const { sim, find } = await tree()
    expect(await dropOn(find('/files/ff-1'), file('ff-1', null, 'file_folder'), treeDeps())).toEqual({ kind: 'none' })
    expect(await dropOn(null, file('ff-3', 'ff-1', 'file_folder'), treeDeps())).toMatchObject({ kind: 'changed' })
    expect((await requestsTo(sim, '/api/file-folders/ff-3/move')).map((r) => r.body)).toEqual([{ parent_id: null }])
  })

  it.each([
    [
      'a team member on a department',
      '/departments/dep-1',
      { kind: 'teamMember', data: { id: 12, display_name: 'Grace' } },
      '/api/departments/dep-1/members',
      { user_id: 12 },
    ],
    [
      'a contact on a department',
      '/departments/dep-2',
      { kind: 'contact', data: { id: '4', name: 'Delta', type: 'contact' } },
      '/api/departments/dep-2/contacts',
      { contact_id: '4' },
    ],
    [
      'a contact on a group account',
      '/group_accounts/ga-1',
      { kind: 'contact', data: { id: '3', type: 'contact' } },
      '/api/group-accounts/ga-1/contacts',
      { contact_id: '3' },
    ],
    [
      'a group account on a team member',
      '/team/7',
      { kind: 'groupAccount', data: { id: 'ga-1', name: 'Northwind' } },
      '/api/group-accounts/ga-1/users',
      { user_id: 7 },
    ],
    [
      'a team member on a contact',
      '/virtual/customers/2',
      { kind: 'teamMember', data: { id: 12 } },
      '/api/users/12/contacts',
      { contact_id: '2' },
    ],
    [
      'a file on a contact',
      '/virtual/customers/5',
      { kind: 'file', data: { id: 'fi-2', type: 'file', parentId: 'ff-1' } },
      '/api/entity-attachments',
      { entity_type: 'contact', entity_id: '5', attachable_type: 'file', attachable_id: 'fi-2' },
    ],
    [
      'a contact on a client portal',
      '/client_portals/cp-1',
      { kind: 'contact', data: { id: '2', type: 'contact' } },
      '/api/client-portals/cp-1/users',
      { contact_ids: ['2'] },
    ],
    [
      'a mail attachment on a folder',
      '/files/ff-2',
      {
        kind: 'emailAttachment',
        data: { inboxId: 1, messageId: 'm-1', attachmentId: 'a-1', filename: 'q.pdf', contentType: 'application/pdf', folderId: 'inbox' },
      },
      '/api/inbox/inboxes/1/messages/m-1/attachments/a-1/save-to-files',
      { filename: 'q.pdf', contentType: 'application/pdf', folderId: 'ff-2', folderId_email: 'inbox' },
    ],
  ])('%s calls its endpoint', async (_case, target, payload, path, body) => {
    const { sim, find } = await tree()
    vi.spyOn(console, 'log').mockImplementation(() => {})
    const result = await dropOn(find(target), payload as never, treeDeps())
    expect(result.kind).toBe('changed')
    expect((await requestsTo(sim, path)).map((r) => [r.status, r.body])).toEqual([[200, body]])
  })

  it('a contact dropped on another asks to merge them; on itself nothing', async () => {
    const { find } = await tree()
    const target = find('/virtual/customers/2')
    expect(await dropOn(target, { kind: 'contact', data: { id: '3', name: 'Cobalt Freight', type: 'contact' } }, treeDeps())).toMatchObject(
      { kind: 'merge', source: { id: '3' }, target },
    )
    expect(await dropOn(target, { kind: 'contact', data: { id: '2', type: 'contact' } }, treeDeps())).toEqual({ kind: 'none' })
    expect(mergeRequestText({ id: '3', name: 'Cobalt Freight' }, { id: '2', name: 'Brightwater Ltd' })).toBe(
      'I want to merge the contact "Cobalt Freight" into "Brightwater Ltd". Please analyze both contacts for any conflicts (different countries, emails, etc.) and let me know if there are any issues I should be aware of before proceeding.\n\nSource contact ID: 3\nTarget contact ID: 2',
    )
  })

  it('a kind a node does not take changes nothing; a refused request is logged and changes nothing', async () => {
    const { sim, find } = await tree()
    expect(await dropOn(find('/documents/d-1'), file('fi-1', null), treeDeps())).toEqual({ kind: 'none' })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/departments/dep-1/members', status: 500, count: 1 })
    expect(await dropOn(find('/departments/dep-1'), { kind: 'teamMember', data: { id: 7 } }, treeDeps())).toEqual({ kind: 'none' })
    expect(error.mock.calls[0][0]).toBe('Failed to add member to department:')
  })
})

describe('WhatsApp numbers', () => {
  it.each([
    ['+44 (20) 7946-0000 12', '+44207946000012'],
    ['+44 (7700) 900-123', '+447700900123'],
    ['+1 234-567-890-12', '+123456789012'],
    ['12345', null],
    ['+123456', null],
    ['+1234567890123456', null],
  ])('%s', (text, cleaned) => {
    expect(cleanWhatsAppNumber(text)).toBe(cleaned)
  })
})
