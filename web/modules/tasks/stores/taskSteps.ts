// The requests of one task's plan and output: steps, board columns, step
// attachments, redesign, rerun, archive and output files. The task view holds
// the records; these only talk to the server.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import type { BoardColumn, TaskStep } from '../lib/taskRules'

type Id = string | number

export async function fetchSteps(taskId: Id): Promise<TaskStep[]> {
  return listOf<TaskStep>(dataOf((await api.get(apiPath`/tasks/${taskId}/steps`)).data))
}

export async function addStep(
  taskId: Id,
  step: { title: string; description: string; column: string; priority: number },
): Promise<TaskStep> {
  const body = { title: step.title, description: step.description || null, column: step.column, meta: { priority: step.priority } }
  return dataOf<TaskStep>((await api.post(apiPath`/tasks/${taskId}/steps`, body)).data)
}

/** One field of a step, or one field of its meta. */
export async function updateStep(taskId: Id, stepId: Id, change: Record<string, unknown>): Promise<TaskStep> {
  return dataOf<TaskStep>((await api.put(apiPath`/tasks/${taskId}/steps/${stepId}`, change)).data)
}

export async function deleteStep(taskId: Id, stepId: Id): Promise<void> {
  await api.delete(apiPath`/tasks/${taskId}/steps/${stepId}`)
}

export async function attachToStep(taskId: Id, stepId: Id, file: File) {
  const form = new FormData()
  form.append('file', file)
  return dataOf<{ id: Id; filename?: string; size?: number }>(
    (await api.post(apiPath`/tasks/${taskId}/steps/${stepId}/attachments`, form)).data,
  )
}

export async function removeStepAttachment(taskId: Id, stepId: Id, attachmentId: Id): Promise<void> {
  await api.delete(apiPath`/tasks/${taskId}/steps/${stepId}/attachments/${attachmentId}`)
}

export async function saveColumns(taskId: Id, columns: BoardColumn[]): Promise<void> {
  await api.put(apiPath`/tasks/${taskId}/board-columns`, { board_columns: columns })
}

export async function redesignPlan(taskId: Id): Promise<void> {
  await api.post(apiPath`/tasks/${taskId}/design-plan`)
}

export async function rerunTask(taskId: Id) {
  return dataOf<Record<string, unknown>>((await api.post(apiPath`/tasks/${taskId}/rerun`)).data)
}

export async function archiveTask(taskId: Id, body: { unhook_schedule?: boolean }) {
  return dataOf<Record<string, unknown>>((await api.post(apiPath`/tasks/${taskId}/archive`, body)).data)
}

export async function steerTask(taskId: Id, instructions: string): Promise<void> {
  await api.post(apiPath`/tasks/${taskId}/steer`, { instructions })
}

export async function downloadTaskFile(taskId: Id, fileId: Id): Promise<Blob> {
  return (await api.get(apiPath`/tasks/${taskId}/files/${fileId}/download`, { responseType: 'blob' })).data as Blob
}

export async function fetchTaskFile(taskId: Id, fileId: Id): Promise<{ content: string; task: { name?: string } }> {
  const body = (await api.get(apiPath`/tasks/${taskId}/files/${fileId}`)).data as { content?: unknown; task?: { name?: string } } | null
  return { content: typeof body?.content === 'string' ? body.content : '', task: body?.task ?? {} }
}

export interface MentionHit {
  id: Id
  display_name?: string
  name?: string
  title?: string
}

/** Records to link, by plural type key. */
export async function mentionSearch(q: string, type: string | null): Promise<Record<string, MentionHit[]>> {
  const params: Record<string, unknown> = { q, limit: 10 }
  if (type) params[`filters[${type}]`] = ''
  const data = dataOf<Record<string, MentionHit[]>>((await api.get('/init/mention-search', { params })).data)
  return data && typeof data === 'object' ? data : {}
}
