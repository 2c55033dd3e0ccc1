// The explorer tree built from the workspace index: the ordered top level
// with the menu groups applied, and each directory's children from its index
// or from the stores that hold them.
import { MENU_GROUPS, type DirectoryType, type MenuGroup } from '../stores/explorer/directoryTypes'
import type { DirectoryEntry, DisplayEntry, ExplorerIndex, NativeMenuItem } from '../stores/explorer/types'

export type LazyKind = 'inbox_drafts' | 'file_folder' | 'document_folder' | 'todo_list' | 'trash' | 'module_data' | 'explorer'

export interface TreeNode {
  type: 'directory' | 'file'
  id?: string | number
  name: string
  displayName: string
  /** Unique; also the key of expansion. */
  path: string
  icon: string
  iconColor?: string
  children?: TreeNode[]
  childrenLoaded?: boolean
  isLoading?: boolean
  badge?: number | null
  count?: number | null
  entityType?: string
  entityId?: string | number
  metadata?: Record<string, unknown>
  isGroup?: boolean
  isVirtual?: boolean
  virtualTabType?: string
  virtualTabResourceId?: string
  virtualTabData?: Record<string, unknown>
  tab_type?: string
  tab_resource_id?: string
  tab_data?: Record<string, unknown>
  native_menu?: DirectoryEntry['native_menu']
  display_order?: number | null
  explorerActions?: string[]
  explorerItemActions?: string[]
  _isPromotedSubItem?: boolean
  _itemTabType?: string
  _clickAction?: () => void
  /** The top-level directory the node belongs to. */
  directory?: string
  /** How the node's children are loaded when it is first expanded. */
  lazy?: LazyKind
  /** A server-paged index: children come one page at a time. */
  serverPaged?: boolean
  /** The last page of a server-paged index. */
  lastPage?: number
}

export interface TreeInput {
  structure: DirectoryEntry[]
  indexes: Record<string, ExplorerIndex>
  directoryTypes: Record<string, DirectoryType>
  inboxes: { id: string | number; name?: string; email?: string; provider?: string; is_incomplete?: boolean }[]
  files: {
    folders: { id: string | number; name: string; parent_id?: unknown }[]
    files: { id: string | number; name: string; folder_id?: unknown; mime_type?: string }[]
  }
  userId: unknown
  t(key: string): string
  te(key: string): boolean
}

const STATUS_COLOURS: Record<string, string> = { running: 'warning', queued: 'warning', completed: 'success', failed: 'error' }

const nameOf = (entry: DisplayEntry) => String(entry.display_name ?? entry.name ?? entry.id)

function label(input: TreeInput, key: string | null | undefined, fallback: string): string {
  return key && input.te(key) ? input.t(key) : fallback
}

function directoryTitle(input: TreeInput, entry: DirectoryEntry): string {
  const fallback = entry.display_name || entry.name.charAt(0).toUpperCase() + entry.name.slice(1).replace(/_/g, ' ')
  return label(input, entry.label_key, fallback)
}

function leaf(directory: string, entry: DisplayEntry, icon: string, kind: string, parentPath: string): TreeNode {
  return {
    type: 'file',
    id: entry.id,
    name: nameOf(entry),
    displayName: nameOf(entry),
    path: `${parentPath}/${entry.id}`,
    icon,
    entityType: kind,
    entityId: entry.id,
    directory,
    metadata: { ...entry },
  }
}

function contactEntry(entry: DisplayEntry, parentPath: string, userId: unknown): TreeNode {
  const sharedWith = Array.isArray(entry.shared_user_ids) ? entry.shared_user_ids : []
  return {
    ...leaf('contacts', entry, 'mdi-account', 'contact_expandable', parentPath),
    metadata: {
      countryCode: entry.country_code ?? null,
      isCustomer: entry.is_customer === true,
      isSupplier: entry.is_supplier === true,
      isActive: entry.is_active !== false,
      isPrivateToMe: entry.is_shared_with_everyone === false && sharedWith.length === 0 && Number(entry.owner_id) === Number(userId),
      email: entry.email ?? null,
    },
  }
}

const DATE_SEGMENT = /^\d{4}-\d{2}-\d{2}/

/** A task's files: in date folders by the first path segment that is a date, newest first; else listed directly. */
export function taskFileNodes(task: DisplayEntry, taskPath: string): TreeNode[] {
  const files = Array.isArray(task.files) ? task.files : []
  const fileNode = (file: { id: string | number; name?: string; document_id?: unknown }, parent: string): TreeNode => {
    const name = String(file.name ?? file.id)
    const base = name.split('/').pop() ?? name
    const isDocument = file.document_id !== null && file.document_id !== undefined
    return {
      type: 'file',
      id: file.id,
      name: base,
      displayName: base,
      path: `${parent}/${file.id}`,
      icon: isDocument ? 'mdi-file-document-outline' : 'mdi-file-outline',
      entityType: isDocument ? 'document_file' : 'task_file',
      entityId: isDocument ? (file.document_id as string | number) : file.id,
      directory: 'tasks',
      metadata: { taskId: task.id, path: name },
    }
  }
  const dated = new Map<string, typeof files>()
  const plain: typeof files = []
  for (const file of files) {
    const date = String(file.name ?? '')
      .split('/')
      .find((segment) => DATE_SEGMENT.test(segment))
    if (date) dated.set(date, [...(dated.get(date) ?? []), file])
    else plain.push(file)
  }
  if (dated.size === 0) return plain.map((f) => fileNode(f, taskPath))
  const folders = [...dated.keys()]
    .sort()
    .reverse()
    .map((date): TreeNode => {
      const path = `${taskPath}/${date}`
      return {
        type: 'directory',
        name: date,
        displayName: date,
        path,
        icon: 'mdi-folder-outline',
        children: dated.get(date)!.map((f) => fileNode(f, path)),
        childrenLoaded: true,
        entityType: 'task_date_folder',
        directory: 'tasks',
      }
    })
  return [...folders, ...plain.map((f) => fileNode(f, taskPath))]
}

function tasksChildren(index: ExplorerIndex | undefined, input: TreeInput): TreeNode[] {
  const live = (index?.items ?? []).filter((t) => t.status !== 'draft' && t.status !== 'archived')
  const tasks = live.map((task): TreeNode => {
    const path = `/tasks/${task.id}`
    const children = taskFileNodes(task, path)
    return {
      type: 'directory',
      id: task.id,
      name: nameOf(task),
      displayName: nameOf(task),
      path,
      icon: 'mdi-lightning-bolt',
      iconColor: STATUS_COLOURS[String(task.status)] ?? 'secondary',
      children,
      childrenLoaded: true,
      badge: Number(task.files_count ?? children.length) || 0,
      entityType: 'task',
      entityId: task.id,
      directory: 'tasks',
      metadata: { status: task.status },
    }
  })
  const drafts = index?.draft_items ?? []
  const draftsPath = '/tasks/drafts'
  return [
    ...tasks,
    {
      type: 'directory',
      name: 'drafts',
      displayName: label(input, 'explorer.drafts', 'Drafts'),
      path: draftsPath,
      icon: 'mdi-file-edit-outline',
      children: drafts.map((d) => ({
        ...leaf('tasks', d, 'mdi-lightning-bolt-outline', 'task_draft', draftsPath),
        metadata: { status: 'draft' },
      })),
      childrenLoaded: true,
      badge: drafts.length,
      entityType: 'task_drafts',
      directory: 'tasks',
    },
  ]
}

function inboxChildren(input: TreeInput): TreeNode[] {
  return input.inboxes.map((inbox): TreeNode => {
    const path = `/inbox/${inbox.id}`
    const name = String(inbox.email || inbox.name || inbox.id)
    return {
      type: 'directory',
      id: inbox.id,
      name,
      displayName: name,
      path,
      icon: inbox.provider === 'google' ? 'mdi-google' : inbox.provider === 'microsoft' ? 'mdi-microsoft' : 'mdi-email-outline',
      entityType: 'inbox_account',
      entityId: inbox.id,
      directory: 'inbox',
      metadata: { provider: inbox.provider, email: inbox.email, name: inbox.name, incomplete: inbox.is_incomplete === true },
      childrenLoaded: true,
      children: [
        {
          type: 'directory',
          name: 'drafts',
          displayName: label(input, 'explorer.drafts', 'Drafts'),
          path: `${path}/drafts`,
          icon: 'mdi-file-edit-outline',
          entityType: 'inbox_drafts',
          entityId: inbox.id,
          directory: 'inbox',
          lazy: 'inbox_drafts',
        },
      ],
    }
  })
}

function filesChildren(input: TreeInput): TreeNode[] {
  const folders = input.files.folders.filter((f) => f.parent_id === null || f.parent_id === undefined)
  const files = input.files.files.filter((f) => f.folder_id === null || f.folder_id === undefined)
  return [
    ...folders.map((f) => fileFolderNode(f, '/files')),
    ...files.map((f) => fileNode(f, '/files')),
    {
      type: 'directory',
      name: 'trash',
      displayName: label(input, 'explorer.trash', 'Trash'),
      path: '/files/trash',
      icon: 'mdi-trash-can-outline',
      entityType: 'file_trash',
      directory: 'files',
      lazy: 'trash',
    },
  ]
}

export function fileFolderNode(folder: { id: string | number; name: string; parent_id?: unknown }, parentPath: string): TreeNode {
  return {
    type: 'directory',
    id: folder.id,
    name: folder.name,
    displayName: folder.name,
    path: `${parentPath}/${folder.id}`,
    icon: 'mdi-folder',
    iconColor: 'amber',
    entityType: 'file_folder',
    entityId: folder.id,
    directory: 'files',
    lazy: 'file_folder',
    explorerActions: ['create_folder', 'upload_to_folder'],
    metadata: { parentId: folder.parent_id ?? null },
  }
}

export function fileNode(
  file: { id: string | number; name: string; folder_id?: unknown; mime_type?: string },
  parentPath: string,
): TreeNode {
  return {
    type: 'file',
    id: file.id,
    name: file.name,
    displayName: file.name,
    path: `${parentPath}/${file.id}`,
    icon: 'mdi-file-outline',
    entityType: 'file',
    entityId: file.id,
    directory: 'files',
    _itemTabType: 'file',
    metadata: { parentId: file.folder_id ?? null, mime_type: file.mime_type },
  }
}

export function documentNode(doc: DisplayEntry, parentPath: string): TreeNode {
  const folder = doc.type === 'folder'
  return {
    type: folder ? 'directory' : 'file',
    id: doc.id,
    name: nameOf(doc),
    displayName: nameOf(doc),
    path: `${parentPath}/${doc.id}`,
    icon: folder ? 'mdi-folder' : 'mdi-file-document-outline',
    iconColor: folder ? 'teal' : undefined,
    entityType: folder ? 'document_folder' : 'document',
    entityId: doc.id,
    directory: 'documents',
    lazy: folder ? 'document_folder' : undefined,
    explorerActions: folder ? ['create_folder', 'create_document'] : undefined,
    _itemTabType: folder ? 'document_index' : 'document',
    metadata: { parentId: doc.parent_id ?? null },
  }
}

function documentsChildren(index: ExplorerIndex | undefined): TreeNode[] {
  return (index?.items ?? []).filter((d) => d.parent_id === null || d.parent_id === undefined).map((d) => documentNode(d, '/documents'))
}

function accountingChildren(entry: DirectoryEntry, input: TreeInput): TreeNode[] {
  return (entry.children ?? []).map((child): TreeNode => {
    const path = `/accounting/${child.name}`
    const index = input.indexes[child.name]
    return {
      type: 'directory',
      name: child.name,
      displayName: label(input, `explorer.accounting.${child.name}`, child.name.replace(/^accounting_/, '').replace(/_/g, ' ')),
      path,
      icon: child.name === 'accounting_drafts' ? 'mdi-file-edit-outline' : 'mdi-folder-outline',
      badge: child.count ?? index?.count ?? 0,
      children: (index?.items ?? []).map((e) => leaf('accounting', e, 'mdi-file-document', 'invoice_item', path)),
      childrenLoaded: true,
      entityType: 'accounting_index',
      directory: 'accounting',
    }
  })
}

function operationsChildren(entry: DirectoryEntry, input: TreeInput): TreeNode[] {
  return (entry.sub_extensions ?? []).map((sub): TreeNode => {
    const key = sub.index_key ?? sub.extension_id
    const path = `/operations/${key}`
    const index = sub.index_key ? input.indexes[sub.index_key] : undefined
    const itemIcon = sub.icon ?? 'mdi-file'
    return {
      type: 'directory',
      name: key,
      displayName: label(input, sub.label_key, sub.fallback || key),
      path,
      icon: sub.icon || 'mdi-puzzle-outline',
      badge: index?.count ?? null,
      tab_type: sub.native_tab_type,
      tab_resource_id: 'list',
      tab_data: { name_key: sub.label_key, entity: sub.index_key, extension_id: sub.extension_id, icon: sub.icon },
      children: (index?.items ?? []).map((e) => ({
        ...leaf('operations', e, itemIcon, `${key}_item`, path),
        _itemTabType: sub.item_tab_type,
      })),
      childrenLoaded: true,
      entityType: 'operations_module',
      directory: 'operations',
    }
  })
}

function todoChildren(index: ExplorerIndex | undefined): TreeNode[] {
  return (index?.items ?? []).map((list): TreeNode => ({
    ...leaf('todo_lists', list, 'mdi-checkbox-marked-outline', 'todo_list', '/todo_lists'),
    type: 'directory',
    lazy: 'todo_list',
  }))
}

function indexChildren(entry: DirectoryEntry, input: TreeInput): TreeNode[] {
  const index = input.indexes[entry.name]
  const look = input.directoryTypes[entry.name]
  const icon = look?.itemIcon ?? 'mdi-file'
  const kind =
    entry.name === 'team'
      ? 'team_member'
      : entry.name === 'departments'
        ? 'department'
        : entry.name === 'group_accounts'
          ? 'group_account'
          : entry.name === 'whatsapp_channel'
            ? 'whatsapp_member'
            : `${entry.name}_item`
  return (index?.items ?? []).map((e) => leaf(entry.name, e, icon, kind, entry.path ?? `/${entry.name}`))
}

function staticSubItems(entry: DirectoryEntry, input: TreeInput): { children: TreeNode[]; siblings: TreeNode[] } {
  const items = Array.isArray(entry.native_menu?.sub_items) ? (entry.native_menu!.sub_items as NativeMenuItem[]) : []
  const children: TreeNode[] = []
  const siblings: TreeNode[] = []
  const path = entry.path ?? `/${entry.name}`
  for (const item of items) {
    const id = String(item.id ?? item.tab_type ?? '')
    if (!id) continue
    const title = label(input, item.label_key, label(input, `ext_${id}.title`, String(item.name ?? id)))
    const node: TreeNode = {
      type: 'file',
      name: id,
      displayName: title,
      path: `${path}/sub/${id}`,
      icon: String(item.icon ?? 'mdi-circle-small'),
      tab_type: item.tab_type,
      tab_resource_id: item.tab_resource_id ?? 'list',
      entityType: 'menu_sub_item',
      directory: entry.name,
      _isPromotedSubItem: item.promote_to_sibling === true,
    }
    const into = item.promote_to_sibling ? siblings : children
    if (!into.some((n) => n.path === node.path)) into.push(node)
  }
  return { children, siblings }
}

/** The children a directory shows; undefined leaves them to be loaded when it is expanded. */
function childrenOf(entry: DirectoryEntry, input: TreeInput): TreeNode[] | undefined {
  switch (entry.name) {
    case 'tasks':
      return tasksChildren(input.indexes.tasks, input)
    case 'inbox':
      return inboxChildren(input)
    case 'files':
      return filesChildren(input)
    case 'documents':
      return documentsChildren(input.indexes.documents)
    case 'accounting':
      return accountingChildren(entry, input)
    case 'operations':
      return operationsChildren(entry, input)
    case 'todo_lists':
      return todoChildren(input.indexes.todo_lists)
    default:
      return input.indexes[entry.name] ? indexChildren(entry, input) : undefined
  }
}

function directoryNode(entry: DirectoryEntry, input: TreeInput): TreeNode[] {
  const look = input.directoryTypes[entry.name]
  const path = entry.path ?? `/${entry.name}`
  const { children: subItems, siblings } = staticSubItems(entry, input)
  const own = childrenOf(entry, input)
  const serverPaged = input.indexes[entry.name]?.paginated === true
  const node: TreeNode = {
    type: 'directory',
    name: entry.name,
    displayName: directoryTitle(input, entry),
    path,
    icon: look?.icon ?? entry.icon ?? 'mdi-folder',
    iconColor: look?.color ?? entry.color ?? undefined,
    badge: typeof entry.count === 'number' ? entry.count : null,
    count: entry.count ?? null,
    children: own || subItems.length ? [...subItems, ...(own ?? [])] : undefined,
    childrenLoaded: own !== undefined || (subItems.length > 0 && !entry.extension_id),
    native_menu: entry.native_menu,
    display_order: entry.display_order ?? null,
    explorerActions: look?.explorerActions ?? [],
    explorerItemActions: look?.explorerItemActions ?? [],
    tab_type: entry.native_menu?.tab_type ?? entry.tab_type,
    tab_resource_id: entry.tab_resource_id,
    tab_data: entry.tab_data,
    entityType: 'directory',
    directory: entry.name,
    lazy: own === undefined ? (entry.extension_id ? 'module_data' : 'explorer') : undefined,
    serverPaged,
    lastPage: input.indexes[entry.name]?.lastPage,
    metadata: { extensionId: entry.extension_id ?? null },
  }
  return [node, ...siblings]
}

function virtualNode(group: MenuGroup, name: string, input: TreeInput): TreeNode | null {
  const virtual = group.virtualChildren?.find((v) => v.name === name)
  if (!virtual) return null
  const index = input.indexes[name]
  const path = `/virtual/${name}`
  return {
    type: 'directory',
    name,
    displayName: label(input, virtual.labelKey, name),
    path,
    icon: virtual.icon,
    badge: index?.count ?? 0,
    count: index?.count ?? 0,
    isVirtual: true,
    virtualTabType: virtual.tab_type,
    virtualTabResourceId: virtual.tab_resource_id,
    virtualTabData: virtual.tab_data,
    children: (index?.items ?? []).map((c) => contactEntry(c, path, input.userId)),
    childrenLoaded: true,
    entityType: 'virtual_directory',
    directory: virtual.source,
    serverPaged: index?.paginated === true,
    lastPage: index?.lastPage,
  }
}

/** The top level: directories in the user's order, members of a menu group under that group. */
export function buildTopLevel(ordered: DirectoryEntry[], input: TreeInput): TreeNode[] {
  const present = new Set(ordered.map((d) => d.name))
  const groupOf = new Map<string, MenuGroup>()
  for (const group of MENU_GROUPS) {
    const sources = new Set((group.virtualChildren ?? []).map((v) => v.source))
    for (const source of sources) if (present.has(source)) groupOf.set(source, group)
    for (const child of group.children) if (present.has(child) && !groupOf.has(child)) groupOf.set(child, group)
  }
  const top: TreeNode[] = []
  const placed = new Set<string>()
  for (const entry of ordered) {
    const group = groupOf.get(entry.name)
    if (!group) {
      top.push(...directoryNode(entry, input))
      continue
    }
    if (placed.has(group.id)) continue
    placed.add(group.id)
    const children: TreeNode[] = []
    for (const name of group.children) {
      const virtual = virtualNode(group, name, input)
      if (virtual && present.has(group.virtualChildren!.find((v) => v.name === name)!.source)) children.push(virtual)
      else if (present.has(name))
        children.push(
          ...directoryNode(
            ordered.find((d) => d.name === name)!,
            input,
          ),
        )
    }
    if (children.length === 0) continue
    top.push({
      type: 'directory',
      name: group.id,
      displayName: label(input, group.labelKey, group.id),
      path: `/group/${group.id}`,
      icon: group.icon,
      isGroup: true,
      children,
      childrenLoaded: true,
      tab_type: group.tab_type,
      tab_resource_id: group.tab_resource_id,
      tab_data: group.tab_data,
      entityType: 'group',
      // the group's directories, for reordering
      metadata: { members: [...new Set(ordered.filter((d) => groupOf.get(d.name) === group).map((d) => d.name))] },
    })
  }
  return top
}

/** Whether a node can be opened to show children. */
export function canExpand(node: TreeNode): boolean {
  if (node.type !== 'directory') return false
  if (node.entityType === 'file_folder' || node.entityType === 'document_folder') return true
  if (node.badge === 0) return false
  if (node.childrenLoaded && (node.children?.length ?? 0) === 0) return false
  return true
}

export const LOCAL_PAGE_SIZE = 10
