// What the task view shares with its board, step detail and settings: the
// loaded task and its steps, and the view's notices.
import type { InjectionKey } from 'vue'
import type { TaskStep } from './taskRules'

export type NoticeKind = 'success' | 'error' | 'warning' | 'info'

export interface TaskRecord {
  id: string | number
  name?: string
  display_name?: string
  status?: string
  is_template?: boolean
  has_steps?: boolean
  planning_status?: string
  meta?: Record<string, unknown>
  files?: { id: string | number; name?: string; size?: number; document_id?: string | number | null }[]
  [field: string]: unknown
}

export interface TaskViewState {
  task: TaskRecord | null
  steps: TaskStep[]
  notify(text: string, kind?: NoticeKind): void
  reload(): Promise<void>
}

export const TASK_VIEW: InjectionKey<TaskViewState> = Symbol('task view')

/** A notice for the next view of a task: a refused delete reopens the task with it. */
export const noticeOnOpen = new Map<string, { text: string; kind: NoticeKind }>()
