// The signed-in user's agent tasks as display entries, filled from the task
// index the explorer hands over and kept current from the tenant's task
// channel.
import { defineStore } from 'pinia'
import { listenChannel, realtimeClient, tenantChannel } from '../../../frame/realtime/liveChannel'
import { describeError } from '../../../core/logging/describeError'
import { api } from '../../../core/http/api'
import { apiPath } from '../../../core/http/apiPath'
import { onSessionEnd } from '../../../core/session/lifecycle'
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

export interface ShareableUser {
  id: string | number
  name?: string
  email?: string
}

export interface TaskPage {
  data: TaskEntry[]
  meta: { current_page: number; last_page: number; per_page: number; total: number; [field: string]: unknown }
}

export interface TaskSharing {
  share_with_everyone: boolean
  user_ids: (string | number)[]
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

const dataOf = <T>(body: unknown): T => (body as { data: T } | null)?.data as T

const isDenied = (error: unknown) => Boolean((error as { isPermissionDenied?: boolean } | null)?.isPermissionDenied)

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

    /** Takes a changed task's record as the current one when it is that task. */
    _tookRecord(id: string | number, record: TaskEntry): TaskEntry {
      if (record && this.currentTaskId !== null && sameId(this.currentTaskId, id)) this.currentTask = record
      return record
    },

    /** Runs a request answered with the task record, logging a failure as "Failed to <verb> task:". */
    async _taskAction(verb: string, id: string | number, send: () => Promise<{ data: unknown }>): Promise<TaskEntry> {
      try {
        return this._tookRecord(id, dataOf<TaskEntry>((await send()).data))
      } catch (error) {
        console.error(`Failed to ${verb} task:`, describeError(error))
        throw error
      }
    },

    async fetchTask(id: string | number): Promise<TaskEntry | undefined> {
      this.loading = true
      this.error = null
      try {
        const task = dataOf<TaskEntry>((await api.get(apiPath`/tasks/${id}`)).data)
        this.currentTask = task
        this.currentTaskId = id
        return task
      } catch (error) {
        console.error('Failed to fetch task:', describeError(error))
        if (isDenied(error)) this.permissionDenied = true
        else this.error = 'Failed to load task'
        throw error
      } finally {
        this.loading = false
      }
    },

    async createTask(payload: Record<string, unknown>): Promise<TaskEntry> {
      this.loading = true
      try {
        return dataOf<TaskEntry>((await api.post('/tasks', payload)).data)
      } catch (error) {
        console.error('Failed to create task:', describeError(error))
        this.error = 'Failed to create task'
        throw error
      } finally {
        this.loading = false
      }
    },

    updateTask(id: string | number, changes: Record<string, unknown>) {
      return this._taskAction('update', id, () => api.put(apiPath`/tasks/${id}`, changes))
    },

    async updateTaskMarkdown(id: string | number, markdown: string) {
      this.saving = true
      try {
        return await this._taskAction('update', id, () => api.put(apiPath`/tasks/${id}`, { markdown }))
      } finally {
        this.saving = false
      }
    },

    startTask(id: string | number, approvedTools: string[] = [], stepUpToken: string | null = null) {
      const body: Record<string, unknown> = {}
      if (approvedTools.length > 0) body.approved_tools = approvedTools
      if (stepUpToken) body.step_up_token = stepUpToken
      return this._taskAction('start', id, () => api.post(apiPath`/tasks/${id}/start`, body))
    },

    async getGatedTools(id: string | number) {
      try {
        return await api.get(apiPath`/tasks/${id}/gated-tools`)
      } catch (error) {
        console.error('Failed to get gated tools for task:', describeError(error))
        throw error
      }
    },

    pauseTask(id: string | number) {
      return this._taskAction('pause', id, () => api.post(apiPath`/tasks/${id}/pause`))
    },
    resumeTask(id: string | number) {
      return this._taskAction('resume', id, () => api.post(apiPath`/tasks/${id}/resume`))
    },
    stopTask(id: string | number) {
      return this._taskAction('stop', id, () => api.post(apiPath`/tasks/${id}/stop`))
    },
    completeTask(id: string | number) {
      return this._taskAction('complete', id, () => api.post(apiPath`/tasks/${id}/complete`))
    },
    archiveTask(id: string | number) {
      return this._taskAction('archive', id, () => api.post(apiPath`/tasks/${id}/archive`))
    },

    async shareTask(id: string | number, sharing: TaskSharing): Promise<TaskEntry> {
      const body = { share_with_everyone: sharing.share_with_everyone, user_ids: sharing.user_ids }
      return this._tookRecord(id, dataOf<TaskEntry>((await api.post(apiPath`/tasks/${id}/share`, body)).data))
    },

    async fetchShareableUsers(search = ''): Promise<ShareableUser[]> {
      try {
        const params = search ? { search } : {}
        const users = dataOf<ShareableUser[]>((await api.get('/tasks/shareable-users', { params })).data)
        return Array.isArray(users) ? users : []
      } catch (error) {
        console.error('Failed to fetch shareable users for task:', describeError(error))
        throw error
      }
    },

    async deleteTask(id: string | number) {
      try {
        await api.delete(apiPath`/tasks/${id}`)
      } catch (error) {
        console.error('Failed to delete task:', describeError(error))
        throw error
      }
      this.removeTask(id)
    },

    async steerTask(id: string | number, instructions: string) {
      try {
        return dataOf<unknown>((await api.post(apiPath`/tasks/${id}/steer`, { instructions })).data)
      } catch (error) {
        console.error('Failed to steer task:', describeError(error))
        throw error
      }
    },

    async saveAsTemplate(id: string | number, name: string) {
      try {
        return dataOf<TaskEntry>((await api.post(apiPath`/tasks/${id}/save-template`, { template_name: name })).data)
      } catch (error) {
        console.error('Failed to save template:', describeError(error))
        throw error
      }
    },

    async createTaskFromTemplate(templateId: string | number): Promise<TaskEntry> {
      let task: TaskEntry
      try {
        task = dataOf<TaskEntry>((await api.post('/tasks', { template_id: templateId })).data)
      } catch (error) {
        console.error('Failed to create task from template:', describeError(error))
        throw error
      }
      if (task && task.id !== undefined && task.id !== null && !this.tasks.some((t) => sameId(t.id, task.id))) {
        const name = String(task.name ?? '')
        this.insertTask({
          id: task.id,
          display_name: name,
          sort_key: name.toLowerCase(),
          status: typeof task.status === 'string' ? task.status : TASK_STATUS.DRAFT,
          is_template: false,
          created_at: task.created_at,
        })
      }
      return task
    },

    async fetchTasksPaginated(
      page = 1,
      perPage = 25,
      search = '',
      status: string | null = null,
      options: { templates?: boolean } = {},
    ): Promise<TaskPage> {
      const params: Record<string, unknown> = { page, per_page: perPage }
      if (search) params.search = search
      if (status) params['filter[status]'] = status
      if (options.templates) params.is_template = true
      try {
        const body = (await api.get('/tasks', { params })).data as { data?: unknown; meta?: TaskPage['meta'] } | null
        const data = Array.isArray(body?.data) ? (body.data as TaskEntry[]) : []
        const meta = body?.meta ?? { current_page: page, last_page: 1, per_page: perPage, total: data.length }
        return { data, meta }
      } catch (error) {
        console.error('Failed to fetch paginated tasks:', describeError(error))
        if (isDenied(error)) this.permissionDenied = true
        throw error
      }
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

onSessionEnd('tasks', () => useTasksStore().$reset())
