// What the tree does with a node: the tab it opens, the children it loads on
// demand, and what a drop on it changes on the server.
import { isAxiosError } from 'axios'
import { api } from '../../core/http/api'
import { apiPath } from '../../core/http/apiPath'
import { describeError } from '../../core/logging/describeError'
import type { DragPayload } from './dragData'
import { documentNode, fileFolderNode, fileNode, type TreeNode } from './treeModel'

/** Entity kind to the tab a leaf of that kind opens; the workspace's own map wins. */
export const KIND_TAB_TYPES: Readonly<Record<string, string>> = Object.freeze({
  department: 'department',
  group_account: 'group_account',
  calendars_item: 'calendar',
  document_file: 'document',
  team_member: 'user',
  team_item: 'user',
  users_item: 'user',
  support_item: 'support_ticket',
  deals_item: 'deal',
  hr_item: 'hiring_candidate',
  flights_item: 'flight',
  flight_offer_item: 'flight_offer',
  stays_item: 'stay',
  invoice_item: 'invoice',
  quote_item: 'quote',
  client_portals_item: 'client_portal',
  agent_teams_item: 'agent_team',
  blog_post_item: 'blog_post',
  ecommerce_label_item: 'ecommerce_label',
  ecommerce_labels_item: 'ecommerce_label',
  customer_service_item: 'customer_service_ticket',
  travel_planner_item: 'native_travel_dashboard',
  travel_dashboard_item: 'native_travel_dashboard',
  travel_request_item: 'travel_request',
  travel_profile_item: 'travel_profile',
  travel_tracker_item: 'native_travel_tracker',
  events_item: 'event',
  listeners_item: 'listener',
  properties_item: 'expedia_property',
  activities_item: 'expedia_activity',
  expedia_cars_item: 'expedia_car',
  expedia_flights_item: 'expedia_flight',
  dialer_call_item: 'dialer_call',
  browser_session_item: 'browser_session',
  signatures_item: 'signature_envelope',
  todo_lists_item: 'todo_list_item',
  mcp_servers_item: 'mcp_server_item',
  slack_connections_item: 'native_slack',
  slack_channel_item: 'slack_channel',
  slack_user_item: 'slack_user',
  zoom_connections_item: 'native_zoom',
  teams_connections_item: 'native_teams',
  google_meet_connections_item: 'native_google_meet',
  forms_item: 'forms_template_item',
})

/** Types a single click may open as a preview; others always open as normal tabs. */
export const PREVIEW_TYPES: ReadonlySet<string> = new Set([
  'contact',
  'group_account',
  'task',
  'task_file',
  'document',
  'calendar_event',
  'department',
  'email',
  'file',
  'invoice',
  'quote',
  'purchase_order',
  'credit_note',
  'receipt',
  'product',
  'deal',
  'support_ticket',
  'user',
  'calendar',
  'inbox',
  'extension',
  'client_portal',
  'agent_team',
  'blog_post',
  'customer_service_ticket',
  'ecommerce_label',
  'flight',
  'flight_offer',
  'stay',
])

export interface TreeDeps {
  open(type: string, resourceId: unknown, data: Record<string, unknown>, options: { preview: boolean }): void
  openDirectory(directory: string): void
  hasComponentAccess(key: string): boolean
  entityTabTypeMap: Record<string, string>
  inboxCount: number
  t(key: string): string
  files: {
    fetchFolderContents(
      id: string | number | null,
      page?: number,
      size?: number,
    ): Promise<{
      folders: { id: string | number; name: string; parent_id?: unknown }[]
      files: { id: string | number; name: string; folder_id?: unknown }[]
    }>
    moveFile(id: string | number, folderId: string | number | null): Promise<unknown>
    moveFolder(id: string | number, parentId: string | number | null): Promise<unknown>
  }
  documents: {
    fetchFolderContents(
      id: string | number | null,
      page?: number,
      size?: number,
    ): Promise<{
      items: { id: string | number; name?: string; display_name?: string; type?: string; parent_id?: string | number | null }[]
    }>
    moveDocument(id: string | number, folderId: string | number | null): Promise<unknown>
  }
  listDrafts(inboxId: string | number): Promise<{ id: string | number; subject?: string; integration_id?: unknown }[]>
  refreshIndex(name: string): Promise<void>
}

const nameData = (node: TreeNode) => ({ id: node.entityId ?? node.id, name: node.displayName, displayName: node.displayName })

/** Opens the tab of a node; a single click opens previewable types as a preview. */
export function openNode(node: TreeNode, single: boolean, deps: TreeDeps): boolean {
  const open = (type: string, resourceId: unknown, data: Record<string, unknown> = {}) => {
    deps.open(type, resourceId, data, { preview: single && PREVIEW_TYPES.has(type) })
    return true
  }
  const id = node.entityId ?? node.id
  const meta = node.metadata ?? {}

  if (node._clickAction) {
    node._clickAction()
    return true
  }
  if (node.isVirtual && node.virtualTabType)
    return open(node.virtualTabType, node.virtualTabResourceId ?? 'list', { ...(node.virtualTabData ?? {}) })
  if (node.isGroup) return node.tab_type ? open(node.tab_type, node.tab_resource_id ?? 'list', { ...(node.tab_data ?? {}) }) : false

  switch (node.entityType) {
    case 'contact_expandable':
      return open('contact', id, nameData(node))
    case 'task_file':
      return open('task_file', id, { name: node.displayName, taskId: meta.taskId, path: meta.path })
    case 'task':
    case 'task_draft':
      return open('task', id, nameData(node))
    case 'draft':
      return open('compose', id, { subject: meta.subject, integration_id: meta.integration_id })
    case 'inbox_account':
      if (meta.incomplete) return open('settings', 'settings', { name: deps.t('settings.title'), initialSection: 'inbox' })
      return open('inbox', id, { id, name: meta.name, displayName: meta.email || meta.name, provider: meta.provider, email: meta.email })
    case 'whatsapp_member':
      return open('extension', 'ext_whatsapp', { member_id: id })
    case 'team_member':
      return open('user', id, { ...nameData(node), isTeamMember: true })
    case 'todo_list':
      return open('todo_list_item', id, nameData(node))
    case 'todo_item':
      return open('todo_list_item', meta.listId, { name: meta.listName, itemId: id })
    case 'menu_sub_item':
      return node.tab_type ? open(node.tab_type, node.tab_resource_id ?? 'list', { name: node.displayName }) : false
    case 'builds_item': {
      // The builder's tab opens the build: a new tab from its data, one already showing from the event.
      const briefId = id
      open('native_extension_builder', 'extension_builder', { openBriefId: briefId, name: node.displayName })
      window.dispatchEvent(new CustomEvent('explorer:open-brief', { detail: { briefId, name: node.displayName } }))
      return true
    }
    case 'operations_module':
      return node.tab_type ? open(node.tab_type, 'list', { ...(node.tab_data ?? {}), _goRoot: Date.now() }) : false
  }

  if (node.entityType === 'directory' && node.path.split('/').filter(Boolean).length === 1) {
    if (node.name === 'inbox' && deps.inboxCount === 0 && deps.hasComponentAccess('component.settings')) {
      return open('settings', 'settings', { name: deps.t('settings.title'), initialSection: 'inbox' })
    }
    if (node.tab_type || node.native_menu?.tab_type) {
      deps.openDirectory(node.name)
      return true
    }
    return false
  }
  if (node.type === 'directory' && !node._itemTabType) return false

  const kindType = node.entityType ? (deps.entityTabTypeMap[node.entityType] ?? KIND_TAB_TYPES[node.entityType]) : undefined
  const type = node._itemTabType ?? kindType
  if (type) return open(type, id, nameData(node))
  if (node.path.startsWith('/contacts/') || meta.countryCode !== undefined || meta.isCustomer !== undefined)
    return open('contact', id, nameData(node))
  if (node.path.startsWith('/tasks/') || meta.status !== undefined) return open('task', id, nameData(node))
  if (node.path.startsWith('/deals/')) return open('deal', id, nameData(node))
  return open('file', id, nameData(node))
}

const listOf = <T>(body: unknown): T[] => {
  const data = (body as { data?: unknown } | null)?.data ?? body
  return Array.isArray(data) ? (data as T[]) : []
}

/** The children of a node loaded on demand; a failure gives an empty list. */
export async function loadChildren(node: TreeNode, deps: TreeDeps): Promise<TreeNode[]> {
  const id = node.entityId ?? node.id
  try {
    switch (node.lazy) {
      case 'inbox_drafts': {
        const drafts = await deps.listDrafts(id as string | number)
        return drafts.map((d) => ({
          type: 'file',
          id: d.id,
          name: d.subject || deps.t('label_no_subject'),
          displayName: d.subject || deps.t('label_no_subject'),
          path: `${node.path}/${d.id}`,
          icon: 'mdi-email-edit-outline',
          entityType: 'draft',
          entityId: d.id,
          directory: 'inbox',
          metadata: { subject: d.subject ?? '', integration_id: d.integration_id ?? id },
        }))
      }
      case 'file_folder': {
        const contents = await deps.files.fetchFolderContents(id as string | number)
        return [...contents.folders.map((f) => fileFolderNode(f, node.path)), ...contents.files.map((f) => fileNode(f, node.path))]
      }
      case 'document_folder': {
        const contents = await deps.documents.fetchFolderContents(id as string | number)
        return contents.items.map((d) => documentNode({ ...d, display_name: d.display_name ?? d.name }, node.path))
      }
      case 'todo_list': {
        const answer = await api.get(apiPath`/todo-lists/${id}`)
        const list = answer.data?.data ?? answer.data
        const items = listOf<{ id: string | number; label?: string; title?: string; name?: string; done?: boolean }>(
          list?.data?.items ?? list?.items,
        )
        return items
          .filter((i) => !i.done)
          .map((i) => ({
            type: 'file',
            id: i.id,
            name: String(i.label ?? i.title ?? i.name ?? i.id),
            displayName: String(i.label ?? i.title ?? i.name ?? i.id),
            path: `${node.path}/${i.id}`,
            icon: 'mdi-checkbox-blank-outline',
            entityType: 'todo_item',
            entityId: i.id,
            directory: 'todo_lists',
            metadata: { listId: id, listName: node.displayName },
          }))
      }
      case 'trash': {
        const answer = await api.get('/files/trash/list')
        return listOf<{ id: string | number; name: string }>(answer.data).map((f) => ({
          ...fileNode(f, node.path),
          entityType: 'trashed_file',
          _itemTabType: undefined,
        }))
      }
      case 'module_data': {
        const moduleId = node.metadata?.extensionId
        try {
          const answer = await api.get(apiPath`/installed-extensions/${moduleId}/data/${node.name}`)
          return listOf<{ id: string | number; display_name?: string; name?: string }>(answer.data).map((r) => ({
            type: 'file',
            id: r.id,
            name: String(r.display_name ?? r.name ?? r.id),
            displayName: String(r.display_name ?? r.name ?? r.id),
            path: `${node.path}/${r.id}`,
            icon: node.icon,
            entityType: `${node.name}_item`,
            entityId: r.id,
            directory: node.name,
          }))
        } catch (error) {
          console.warn(
            `Explorer: Failed to load ext-data for ${node.name}:`,
            isAxiosError(error) ? error.response?.status : describeError(error),
          )
          return []
        }
      }
      case 'explorer': {
        const answer = await api.get('/explorer', { params: { path: node.path } })
        return listOf<{ name: string; type: string; path: string }>(answer.data?.items).map((item) => ({
          type: item.type === 'directory' ? 'directory' : 'file',
          name: item.name,
          displayName: item.name.replace(/\.md$/, ''),
          path: item.path,
          icon: item.type === 'directory' ? 'mdi-folder' : 'mdi-file-outline',
          entityType: item.type === 'directory' ? 'area_folder' : 'area_file',
          lazy: item.type === 'directory' ? 'explorer' : undefined,
          directory: node.directory,
        }))
      }
      default:
        return []
    }
  } catch (error) {
    console.error('Failed to load children:', describeError(error))
    return []
  }
}

export type DropResult =
  | { kind: 'none' }
  | { kind: 'changed'; reload: (string | number | null)[]; filesChanged?: boolean }
  | { kind: 'merge'; source: Record<string, unknown>; target: TreeNode }
  | { kind: 'whatsapp'; member: Record<string, unknown> }

const NONE: DropResult = { kind: 'none' }

const idOf = (value: unknown) => value as string | number

/** Whether a drop of this payload means anything on this node. */
export function acceptsDrop(target: TreeNode | null, kind: DragPayload['kind']): boolean {
  const entity = target?.entityType
  if (target === null) return kind === 'file' || kind === 'document'
  switch (entity) {
    case 'file_folder':
      return kind === 'file' || kind === 'emailAttachment' || kind === 'mcpFile'
    case 'document_folder':
      return kind === 'document' || kind === 'mcpFile'
    case 'client_portals_item':
      return kind === 'teamMember' || kind === 'contact' || kind === 'groupAccount'
    case 'contact_expandable':
      return kind === 'contact' || kind === 'teamMember' || kind === 'file' || kind === 'document' || kind === 'flight'
    case 'department':
      return kind === 'teamMember' || kind === 'contact'
    case 'team_member':
      return kind === 'groupAccount' || kind === 'flight'
    case 'group_account':
      return kind === 'contact' || kind === 'teamMember' || kind === 'file' || kind === 'document'
    case 'flights_item':
      return kind === 'contact' || kind === 'teamMember'
    case 'directory':
      return target.name === 'whatsapp_channel' && kind === 'teamMember'
    default:
      return false
  }
}

/** Carries out a drop; every failure is logged with its own message. */
export async function dropOn(target: TreeNode | null, payload: DragPayload, deps: TreeDeps): Promise<DropResult> {
  if (!acceptsDrop(target, payload.kind)) return NONE
  const data = payload.data
  const targetId = target ? idOf(target.entityId ?? target.id) : null
  const attempt = async (failure: string, work: () => Promise<DropResult>): Promise<DropResult> => {
    try {
      return await work()
    } catch (error) {
      console.error(failure, describeError(error))
      return NONE
    }
  }

  if (target === null) {
    return attempt('Failed to move item to root:', async () => {
      if (payload.kind === 'document') {
        await deps.documents.moveDocument(idOf(data.id), null)
        return { kind: 'changed', reload: [data.parentId as string | number | null, null] }
      }
      if (data.type === 'file') await deps.files.moveFile(idOf(data.id), null)
      else await deps.files.moveFolder(idOf(data.id), null)
      return { kind: 'changed', reload: [data.parentId as string | number | null, null], filesChanged: true }
    })
  }

  switch (`${target.entityType}:${payload.kind}`) {
    case 'file_folder:file': {
      const from = (data.parentId ?? null) as string | number | null
      if (String(data.id) === String(targetId) || String(from) === String(targetId)) return NONE
      return attempt('Failed to move file:', async () => {
        if (data.type === 'file') await deps.files.moveFile(idOf(data.id), targetId)
        else await deps.files.moveFolder(idOf(data.id), targetId)
        return { kind: 'changed', reload: [from, targetId], filesChanged: true }
      })
    }
    case 'file_folder:emailAttachment':
      return attempt('Failed to save email attachment to files:', async () => {
        await api.post(apiPath`/inbox/inboxes/${data.inboxId}/messages/${data.messageId}/attachments/${data.attachmentId}/save-to-files`, {
          filename: data.filename,
          contentType: data.contentType,
          folderId: targetId,
          folderId_email: data.folderId ?? null,
        })
        return { kind: 'changed', reload: [targetId], filesChanged: true }
      })
    case 'file_folder:mcpFile':
    case 'document_folder:mcpFile':
      return attempt('Failed to save Slack file:', async () => {
        await api.post(apiPath`/slack/${data.connection_id}/save-to-files`, {
          proxy_url: data.proxy_url,
          file_name: data.name,
          mime_type: data.mime_type,
          folder_id: targetId,
        })
        return { kind: 'changed', reload: [targetId], filesChanged: target.entityType === 'file_folder' }
      })
    case 'document_folder:document': {
      const from = (data.parentId ?? null) as string | number | null
      if (String(data.id) === String(targetId) || String(from) === String(targetId)) return NONE
      return attempt('Failed to move document:', async () => {
        await deps.documents.moveDocument(idOf(data.id), targetId)
        return { kind: 'changed', reload: [from, targetId] }
      })
    }
    case 'directory:teamMember':
      return { kind: 'whatsapp', member: data }
    case 'client_portals_item:teamMember':
    case 'client_portals_item:contact':
    case 'client_portals_item:groupAccount': {
      const field = payload.kind === 'teamMember' ? 'user_ids' : payload.kind === 'contact' ? 'contact_ids' : 'group_account_ids'
      return attempt('Failed to link to client portal:', async () => {
        await api.post(apiPath`/client-portals/${targetId}/users`, { [field]: [data.id] })
        console.log(`Linked ${payload.kind} ${String(data.name ?? data.display_name ?? data.id)} to portal ${String(targetId)}`)
        await deps.refreshIndex('client_portals')
        return { kind: 'changed', reload: [] }
      })
    }
    case 'contact_expandable:contact':
      if (String(data.id) === String(targetId)) return NONE
      return { kind: 'merge', source: data, target }
    case 'department:teamMember':
      return link('Failed to add member to department:', apiPath`/departments/${targetId}/members`, { user_id: data.id }, attempt)
    case 'department:contact':
      return link('Failed to add contact to department:', apiPath`/departments/${targetId}/contacts`, { contact_id: data.id }, attempt)
    case 'team_member:groupAccount':
      return link('Failed to add user to group account:', apiPath`/group-accounts/${data.id}/users`, { user_id: targetId }, attempt)
    case 'contact_expandable:teamMember':
      return link('Failed to link user to contact:', apiPath`/users/${data.id}/contacts`, { contact_id: targetId }, attempt)
    case 'group_account:contact':
      return link(
        'Failed to add contact to group account:',
        apiPath`/group-accounts/${targetId}/contacts`,
        { contact_id: data.id },
        attempt,
      )
    case 'group_account:teamMember':
      return link('Failed to add user to group account:', apiPath`/group-accounts/${targetId}/users`, { user_id: data.id }, attempt)
    case 'flights_item:contact':
    case 'flights_item:teamMember':
      return link(
        'Failed to link contact to flight:',
        apiPath`/flights/${targetId}/links`,
        { [payload.kind === 'contact' ? 'contact_id' : 'user_id']: data.id },
        attempt,
      )
    case 'contact_expandable:flight':
    case 'team_member:flight':
      return link(
        'Failed to link contact to flight:',
        apiPath`/flights/${data.id}/links`,
        { [target.entityType === 'team_member' ? 'user_id' : 'contact_id']: targetId },
        attempt,
      )
    case 'contact_expandable:file':
    case 'contact_expandable:document':
    case 'group_account:file':
    case 'group_account:document':
      return link(
        'Failed to attach to record:',
        '/entity-attachments',
        {
          entity_type: target.entityType === 'group_account' ? 'group_account' : 'contact',
          entity_id: String(targetId),
          attachable_type: payload.kind,
          attachable_id: String(data.id),
        },
        attempt,
      )
    default:
      return NONE
  }
}

function link(
  failure: string,
  path: string,
  body: Record<string, unknown>,
  attempt: (f: string, w: () => Promise<DropResult>) => Promise<DropResult>,
) {
  return attempt(failure, async () => {
    await api.post(path, body)
    return { kind: 'changed', reload: [] }
  })
}

/** The text handed to the agent to merge two contacts. */
export function mergeRequestText(source: { id: unknown; name: string }, target: { id: unknown; name: string }): string {
  return (
    `I want to merge the contact "${source.name}" into "${target.name}". Please analyze both contacts for any conflicts ` +
    '(different countries, emails, etc.) and let me know if there are any issues I should be aware of before proceeding.' +
    `\n\nSource contact ID: ${String(source.id)}\nTarget contact ID: ${String(target.id)}`
  )
}

/** A WhatsApp number with white space, dashes and brackets removed, or null when it is not "+" and 7 to 15 digits. */
export function cleanWhatsAppNumber(text: string): string | null {
  const cleaned = text.replace(/[\s\-()]/g, '')
  return /^\+\d{7,15}$/.test(cleaned) ? cleaned : null
}
