// The signed-in user's agent tasks as display entries, filled from the task
// index the explorer hands over and kept current from the tenant's task
// channel.
import { defineStore } from 'pinia'
import { listenChannel, realtimeClient, tenantChannel } from '../../../frame/realtime/liveChannel'
import { describeError } from '../../../core/logging/describeError'
import type { DisplayEntry, ExplorerIndex, TaskFile } from '../../../frame/stores/explorer/types'

export const TASK_STATUS = Object.freeze({
  DRAFT: 'draft',
  QUEUED: 'queued',
  RUNNING: 'running',
  PAUSED: 'paused',
  COMPLETED: 'completed',
  FAILED: 'failed',
  CANCELLED: 'cancelled',
  ARCHIVED: 'archived',
})

export interface TaskEntry extends DisplayEntry {
  created_at?: string
  updated_at?: string
}

interface TasksState {
  tasks: TaskEntry[]
  currentTask: TaskEntry | null
  currentTaskId: string | number | null
  loading: boolean
  saving: boolean
  error: string | null
  permissionDenied: boolean
  _subscribed: boolean
  indexedAt: string | null
  sidebarUnpinnedTaskIds: (string | number)[]
}

const keyOf = (t: TaskEntry) => (typeof t.sort_key === 'string' ? t.sort_key : String(t.display_name ?? '').toLowerCase())

const sameId = (a: unknown, b: unknown) => String(a) === String(b)

/** Latest creation first; a missing date counts as the empty text. */
const newestFirst = (list: TaskEntry[]) => [...list].sort((a, b) => String(b.created_at ?? '').localeCompare(String(a.created_at ?? '')))

const withStatus = (list: TaskEntry[], statuses: string[]) => list.filter((t) => statuses.includes(String(t.status)))

const ENDED = [TASK_STATUS.COMPLETED, TASK_STATUS.FAILED, TASK_STATUS.CANCELLED]
const RUNNING = [TASK_STATUS.RUNNING, TASK_STATUS.QUEUED]

export const useTasksStore = defineStore('tasks', {
  state: (): TasksState => ({
    tasks: [],
    currentTask: null,
    currentTaskId: null,
    loading: false,
    saving: false,
    error: null,
    permissionDenied: false,
    _subscribed: false,
    indexedAt: null,
    sidebarUnpinnedTaskIds: [],
  }),

  getters: {
    inProgressTasks: (state) => newestFirst(withStatus(state.tasks, RUNNING)),
    pausedTasks: (state) => newestFirst(withStatus(state.tasks, [TASK_STATUS.PAUSED])),
    completedTasks: (state) => newestFirst(withStatus(state.tasks, ENDED)),
    draftTasks: (state) => newestFirst(withStatus(state.tasks, [TASK_STATUS.DRAFT])),
    draftTasksForSidebar: (state) =>
      newestFirst(withStatus(state.tasks, [TASK_STATUS.DRAFT]).filter((t) => !state.sidebarUnpinnedTaskIds.some((id) => sameId(id, t.id)))),
    completedTasksForSidebar: (state) =>
      newestFirst(withStatus(state.tasks, ENDED).filter((t) => !state.sidebarUnpinnedTaskIds.some((id) => sameId(id, t.id)))),
    activeSortedTasks: (state) =>
      state.tasks.filter((t) => t.status !== TASK_STATUS.ARCHIVED).sort((a, b) => keyOf(a).localeCompare(keyOf(b))),
    isCurrentTaskRunning: (state) => RUNNING.includes(String(state.currentTask?.status) as never),
    canStartCurrentTask: (state) => state.currentTask?.status === TASK_STATUS.DRAFT,
    canPauseCurrentTask: (state) => RUNNING.includes(String(state.currentTask?.status) as never),
    canResumeCurrentTask: (state) => [TASK_STATUS.PAUSED, TASK_STATUS.FAILED].includes(String(state.currentTask?.status) as never),
  },

  actions: {
    initFromIndex(index: ExplorerIndex | null | undefined) {
      if (!index) return
      const drafts = Array.isArray(index.draft_items) ? index.draft_items : []
      const items = Array.isArray(index.items) ? index.items : []
      this.tasks = [...drafts, ...items] as TaskEntry[]
      this.indexedAt = typeof index.indexed_at === 'string' ? index.indexed_at : null
      if (realtimeClient()) this.subscribeToUpdates()
    },

    subscribeToUpdates(): boolean {
      if (this.permissionDenied) {
        console.log('Tasks: Permission denied, not subscribing to channels')
        return false
      }
      if (!realtimeClient()) {
        console.log('Tasks: Echo not ready, will subscribe when available')
        return false
      }
      if (this._subscribed) return true
      const entryOf = (payload: Record<string, unknown>) =>
        payload.display_entry && typeof payload.display_entry === 'object' ? (payload.display_entry as TaskEntry) : null
      // Joined once for the page's life; never left.
      const listening = listenChannel(
        tenantChannel('tasks'),
        {
          '.task.created': (payload) => {
            const entry = entryOf(payload)
            if (entry) this.insertTask(entry)
          },
          '.task.updated': (payload) => {
            const entry = entryOf(payload)
            if (entry) this.updateTaskFromEvent(entry)
          },
          '.task.deleted': (payload) => {
            if (payload.id !== undefined) this.removeTask(payload.id as string | number)
          },
          '.task.file.added': (payload) => {
            if (payload.task_id !== undefined && payload.file && typeof payload.file === 'object') {
              this.addFileToTask(payload.task_id as string | number, payload.file as TaskFile)
            }
          },
        },
        (error) => console.error('✗ Tasks: Subscription error:', describeError(error)),
      )
      this._subscribed = listening !== null
      return this._subscribed
    },

    insertTask(entry: TaskEntry) {
      const key = keyOf(entry)
      const at = this.tasks.findIndex((t) => keyOf(t) > key)
      if (at < 0) this.tasks.push(entry)
      else this.tasks.splice(at, 0, entry)
    },

    updateTaskFromEvent(entry: TaskEntry) {
      if (entry.status === TASK_STATUS.ARCHIVED) return this.removeTask(entry.id)
      const at = this.tasks.findIndex((t) => sameId(t.id, entry.id))
      if (at >= 0) this.tasks.splice(at, 1, { ...this.tasks[at], ...entry })
      if (this.currentTask && sameId(this.currentTask.id, entry.id)) this.currentTask = { ...this.currentTask, ...entry }
    },

    removeTask(id: string | number) {
      const at = this.tasks.findIndex((t) => sameId(t.id, id))
      if (at >= 0) this.tasks.splice(at, 1)
      if (this.currentTask && sameId(this.currentTask.id, id)) this.clearCurrentTask()
    },

    addFileToTask(taskId: string | number, file: TaskFile) {
      if (this.currentTask && sameId(this.currentTask.id, taskId) && Array.isArray(this.currentTask.files)) {
        this.currentTask.files.push(file)
      }
      const at = this.tasks.findIndex((t) => sameId(t.id, taskId))
      if (at < 0) return
      const task = this.tasks[at]
      const files = Array.isArray(task.files) ? task.files : []
      if (files.some((f) => sameId(f.id, file.id))) return
      this.tasks.splice(at, 1, { ...task, files: [...files, file], files_count: (Number(task.files_count) || 0) + 1 })
    },

    unpinTaskFromSidebar(id: string | number) {
      if (!this.sidebarUnpinnedTaskIds.some((known) => sameId(known, id))) this.sidebarUnpinnedTaskIds.push(id)
    },

    clearCurrentTask() {
      this.currentTask = null
      this.currentTaskId = null
    },

    clearError() {
      this.error = null
    },
  },
})
