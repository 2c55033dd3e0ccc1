// The channels that keep the workspace index current. Stopping removes the
// explorer's own handlers only: the user channel carries the forced sign-out
// and permission changes, and module channels are shared with the module
// views, so no channel is left here (leaving them all is the session end's
// job).
import { describeError } from '../../../core/logging/describeError'
import { useTenantStore } from '../../../core/stores/tenant'
import { useInboxStore, type Inbox } from '../../../modules/inbox/stores/inbox'
import {
  listenChannel,
  plainTenantChannel,
  realtimeClient,
  tenantChannel,
  userTenantChannel,
  type ChannelListener,
  type LiveHandler,
  type LivePayload,
} from '../../realtime/liveChannel'
import { isVisibleTo, type Sharing } from './sharing'
import type { FileChange } from './fileEvents'
import type { DisplayEntry } from './types'

/** What the subscription needs of the explorer store. */
export interface LiveIndex {
  initialized: boolean
  permissionDenied: boolean
  structure: { name: string; extension_id?: string | null; count?: number | null }[]
  insertUser(entry: DisplayEntry): void
  updateUser(entry: DisplayEntry): void
  insertContact(entry: DisplayEntry): void
  updateContact(entry: DisplayEntry): void
  removeContact(id: unknown): void
  insertTask(entry: DisplayEntry): void
  updateTask(entry: DisplayEntry): void
  removeTask(id: unknown): void
  insertTaskTemplate(entry: DisplayEntry): void
  removeTaskTemplate(id: unknown): void
  addTaskFile(taskId: unknown, file: { id: string | number }): void
  fileChanged(change: FileChange, payload: LivePayload): void
  insertDocument(entry: DisplayEntry): void
  updateDocument(entry: DisplayEntry): void
  removeDocument(id: unknown): void
  insertDepartment(entry: DisplayEntry): void
  updateDepartment(entry: DisplayEntry): void
  insertGroupAccount(entry: DisplayEntry): void
  updateGroupAccount(entry: DisplayEntry): void
  insertDeal(entry: DisplayEntry): void
  updateDeal(entry: DisplayEntry): void
  removeDeal(id: unknown): void
  insertCandidate(entry: DisplayEntry): void
  updateCandidate(entry: DisplayEntry): void
  removeCandidate(id: unknown): void
  insertBlogPost(entry: DisplayEntry): void
  updateBlogPost(entry: DisplayEntry): void
  removeBlogPost(id: unknown): void
  insertTodoList(entry: DisplayEntry): void
  updateTodoList(entry: DisplayEntry): void
  removeTodoList(id: unknown): void
  insertMcpServer(entry: DisplayEntry): void
  updateMcpServer(entry: DisplayEntry): void
  removeMcpServer(id: unknown): void
  insertTravelEntity(directory: string, entry: DisplayEntry): void
  setDirectoryCount(name: string, count: number): void
  refreshAccountingIndexes(event: LivePayload): Promise<void>
  insertCalendar(calendar: Record<string, unknown>): void
  removeCalendar(id: unknown): void
  insertCalendarEvent(event: Record<string, unknown>): void
  updateCalendarEvent(event: Record<string, unknown>): void
  removeCalendarEvent(id: unknown): void
  queueExtensionCountRefresh(moduleId: string): void
  handleExtensionsChanged(removed: string[]): Promise<void>
}

const asEntry = (value: unknown): DisplayEntry | null =>
  value && typeof value === 'object' && 'id' in value ? (value as DisplayEntry) : null

/** The entry of an event, with a separately sent sort key laid over it. */
function entryOf(payload: LivePayload): DisplayEntry | null {
  const entry = asEntry(payload.display_entry) ?? asEntry(payload.index_entry)
  if (!entry) return null
  return typeof payload.sort_key === 'string' ? { ...entry, sort_key: payload.sort_key } : entry
}

const visible = (payload: LivePayload) => isVisibleTo((payload.sharing ?? null) as Sharing | null, useTenantStore().user?.id)

const INBOX_MAIL_EVENT = 'vask:inbox-mail-received'

let listeners: ChannelListener[] = []
let subscribed = false

export function isSubscribed(): boolean {
  return subscribed
}

/** Joins the index channels once; false when there is no realtime client yet. */
export function subscribeToUpdates(store: LiveIndex): boolean {
  if (store.permissionDenied) {
    console.log('Explorer: Permission denied, not subscribing to channels')
    return false
  }
  if (!realtimeClient()) {
    console.log('Explorer: Echo not ready, will subscribe when available')
    return false
  }
  if (subscribed) return true
  subscribed = true

  // Events that arrive before the first load finished would be overwritten by it.
  const live =
    (handler: LiveHandler): LiveHandler =>
    (payload) => {
      if (store.initialized) handler(payload)
    }
  const join = (channel: string | null, area: string, handlers: Record<string, LiveHandler>) => {
    if (!channel) return
    const wrapped = Object.fromEntries(Object.entries(handlers).map(([event, handler]) => [event, live(handler)]))
    const listening = listenChannel(channel, wrapped, (error) =>
      console.error(`✗ Explorer: ${area} subscription error:`, describeError(error)),
    )
    if (listening) listeners.push(listening)
  }

  // Records that are shared per user: created ones show only to those who may see them.
  const shared = (
    kind: string,
    insert: (e: DisplayEntry) => void,
    update: (e: DisplayEntry) => void,
    remove: (id: unknown) => void,
    quiet = false,
  ) => ({
    [`.${kind}.created`]: (payload: LivePayload) => {
      const entry = entryOf(payload)
      if (!entry) return
      if (!visible(payload)) {
        if (!quiet) console.log(`Explorer: ${kind === 'contact' ? 'Contact' : 'Deal'} created but not visible to current user, skipping`)
        return
      }
      insert(entry)
    },
    [`.${kind}.updated`]: (payload: LivePayload) => {
      const entry = entryOf(payload)
      if (!entry) return
      if (!visible(payload) || payload.visible === false) remove(entry.id)
      else update(entry)
    },
    [`.${kind}.deleted`]: (payload: LivePayload) => {
      if (payload.id !== undefined) remove(payload.id)
    },
  })

  const plain = (kind: string, insert: (e: DisplayEntry) => void, update: (e: DisplayEntry) => void, remove?: (id: unknown) => void) => ({
    [`.${kind}.created`]: (payload: LivePayload) => {
      const entry = entryOf(payload)
      if (entry) insert(entry)
    },
    [`.${kind}.updated`]: (payload: LivePayload) => {
      const entry = entryOf(payload)
      if (entry) update(entry)
    },
    ...(remove
      ? {
          [`.${kind}.deleted`]: (payload: LivePayload) => {
            if (payload.id !== undefined) remove(payload.id)
          },
        }
      : {}),
  })

  join(tenantChannel('contacts'), 'Contacts', shared('contact', store.insertContact, store.updateContact, store.removeContact))

  join(tenantChannel('tasks'), 'Tasks', {
    '.task.created': (payload) => {
      const entry = entryOf(payload)
      if (!entry) return
      if (entry.is_template) store.insertTaskTemplate(entry)
      else store.insertTask(entry)
    },
    '.task.updated': (payload) => {
      const entry = entryOf(payload)
      if (!entry) return
      const hidden = payload.visible === false
      if (entry.is_template) {
        if (hidden) store.removeTaskTemplate(entry.id)
        else store.insertTaskTemplate(entry)
      } else if (hidden) store.removeTask(entry.id)
      else store.updateTask(entry)
    },
    '.task.deleted': (payload) => {
      if (payload.id === undefined) return
      store.removeTask(payload.id)
      store.removeTaskTemplate(payload.id)
    },
    '.task.file.added': (payload) => {
      const file = asEntry(payload.file)
      if (payload.task_id !== undefined && file) store.addTaskFile(payload.task_id, file)
    },
  })

  const fileChange = (change: FileChange) => (payload: LivePayload) => store.fileChanged(change, payload)
  join(tenantChannel('files'), 'Files', {
    '.file.created': fileChange('created'),
    '.file.updated': fileChange('updated'),
    '.file.deleted': fileChange('deleted'),
    '.folder.created': fileChange('created'),
    '.folder.updated': fileChange('updated'),
    '.folder.deleted': fileChange('deleted'),
  })
  join(tenantChannel('documents'), 'Documents', plain('document', store.insertDocument, store.updateDocument, store.removeDocument))
  join(tenantChannel('departments'), 'Departments', plain('department', store.insertDepartment, store.updateDepartment))
  join(tenantChannel('group-accounts'), 'Group accounts', plain('group_account', store.insertGroupAccount, store.updateGroupAccount))
  join(tenantChannel('users'), 'Users', plain('user', store.insertUser, store.updateUser))

  const inboxes = useInboxStore()
  join(tenantChannel('inboxes'), 'Inboxes', {
    '.inbox.connected': (payload) => inboxes.addInbox(payload.inbox as Inbox),
    '.inbox.disconnected': (payload) => inboxes.removeInbox(payload.id),
    '.inbox.permissions_updated': (payload) => {
      const me = Number(useTenantStore().user?.id)
      const denied = Array.isArray(payload.denied_user_ids) && payload.denied_user_ids.some((id) => Number(id) === me)
      if (denied) inboxes.removeInbox(payload.id)
      else inboxes.addInbox((payload.inbox as Inbox) ?? null)
    },
    '.inbox.mail.received': (payload) => {
      inboxes.setUnread(payload.inbox_id ?? 'platform', payload.unread)
      window.dispatchEvent(new CustomEvent(INBOX_MAIL_EVENT, { detail: payload }))
    },
  })

  join(tenantChannel('deals'), 'Deals', {
    ...shared('deal', store.insertDeal, store.updateDeal, store.removeDeal),
    '.pipeline.updated': () => {},
  })
  join(tenantChannel('hiring_candidates'), 'Hiring candidates', {
    ...shared('hiring_candidate', store.insertCandidate, store.updateCandidate, store.removeCandidate, true),
    '.hiring_pipeline.updated': () => {},
  })
  join(tenantChannel('blog'), 'Blog', plain('blog_post', store.insertBlogPost, store.updateBlogPost, store.removeBlogPost))
  join(tenantChannel('wrenvo'), 'Wrenvo', {
    '.stock_level.changed': (payload) => {
      if (typeof payload.count === 'number') store.setDirectoryCount('tyre_stock', payload.count)
    },
    '.schedule.changed': (payload) => {
      if (typeof payload.count === 'number' && Number.isFinite(payload.count)) store.setDirectoryCount('schedule', payload.count)
    },
  })
  join(tenantChannel('todo_lists'), 'To-do lists', plain('todo_list', store.insertTodoList, store.updateTodoList, store.removeTodoList))
  join(
    tenantChannel('mcp_servers'),
    'MCP servers',
    plain('mcp_server', store.insertMcpServer, store.updateMcpServer, store.removeMcpServer),
  )
  join(tenantChannel('travel'), 'Travel', {
    '.travel.entity.saved': (payload) => {
      const entry = asEntry(payload.index_entry)
      if (typeof payload.directory === 'string' && entry) store.insertTravelEntity(payload.directory, entry)
    },
  })
  join(tenantChannel('accounting'), 'Accounting', {
    '.invoice.changed': (payload) => void store.refreshAccountingIndexes(payload),
  })

  const userId = useTenantStore().user?.id
  if (userId !== undefined && userId !== null) {
    const event = (payload: LivePayload) =>
      payload.event && typeof payload.event === 'object' ? (payload.event as Record<string, unknown>) : null
    join(userTenantChannel(userId), 'Calendar', {
      '.calendar.event_created': (payload) => {
        const e = event(payload)
        if (e) store.insertCalendarEvent(e)
      },
      '.calendar.event_updated': (payload) => {
        const e = event(payload)
        if (!e) return
        if ((e.status ?? 'confirmed') === 'cancelled') store.removeCalendarEvent(e.id)
        else store.updateCalendarEvent(e)
      },
      '.calendar.event_deleted': (payload) => store.removeCalendarEvent(payload.event_id),
      '.calendar.updated': (payload) => {
        if (payload.calendar && typeof payload.calendar === 'object') store.insertCalendar(payload.calendar as Record<string, unknown>)
      },
      '.calendar.deleted': (payload) => store.removeCalendar(payload.calendar_id),
    })
  }

  join(plainTenantChannel(), 'Extensions', {
    '.extensions.changed': (payload) => {
      const removed = Array.isArray(payload.removed) ? payload.removed.filter((id): id is string => typeof id === 'string') : []
      void store.handleExtensionsChanged(removed)
    },
  })

  const modules = new Set(store.structure.filter((d) => d.extension_id && typeof d.count === 'number').map((d) => d.extension_id as string))
  for (const moduleId of modules) {
    const refresh = () => store.queueExtensionCountRefresh(moduleId)
    join(tenantChannel(`extension.${moduleId}`), `extension.${moduleId}`, {
      '.extension.data.created': refresh,
      '.extension.data.updated': refresh,
      '.extension.data.deleted': refresh,
    })
  }

  console.log('Explorer: Listeners attached, waiting for subscription confirmation...')
  return true
}

/** Removes every handler the subscription attached, leaving the channels joined. */
export function unsubscribeFromUpdates(): void {
  for (const listening of listeners) listening.stop()
  listeners = []
  subscribed = false
}
