// Project boards: the `/ext/task_manager` family and the project on show.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf, reading } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import type { Project, ProjectCard, ProjectColumn } from '../lib/boardRules'

export { PROJECT_STATUS } from '../lib/boardRules'

type Id = string | number

export interface ProjectPage {
  data: Project[]
  meta: { current_page: number; last_page: number; total: number; [field: string]: unknown }
}

const isDenied = (error: unknown) => Boolean((error as { isPermissionDenied?: boolean } | null)?.isPermissionDenied)
const sameId = (a: unknown, b: unknown) => String(a) === String(b)

export const useTaskManagerStore = defineStore('taskManager', {
  state: () => ({
    currentProject: null as Project | null,
    currentProjectId: null as Id | null,
    loading: false,
    error: null as string | null,
    permissionDenied: false,
  }),

  actions: {
    async fetchProjectsPaginated(
      page = 1,
      perPage = 25,
      search = '',
      status: string | null = null,
      options: { templates?: boolean } = {},
    ): Promise<ProjectPage> {
      const params: Record<string, unknown> = { page, per_page: perPage }
      if (search) params.search = search
      if (status) params['filter[status]'] = status
      if (options.templates) params.is_template = true
      try {
        const body = (await api.get('/ext/task_manager', { params })).data as { data?: unknown; meta?: ProjectPage['meta'] }
        const data = listOf<Project>(body?.data)
        return { data, meta: body?.meta ?? { current_page: page, last_page: 1, total: data.length } }
      } catch (error) {
        logApiError('Failed to fetch projects:', error)
        if (isDenied(error)) this.permissionDenied = true
        throw error
      }
    },

    async createProject(record: { name: string; description?: string }): Promise<Project> {
      try {
        return dataOf<Project>((await api.post('/ext/task_manager', { name: record.name, description: record.description ?? '' })).data)
      } catch (error) {
        logApiError('Failed to create project:', error)
        this.error = 'Failed to create project'
        throw error
      }
    },

    async createFromTemplate(templateId: Id, name: string): Promise<Project> {
      return reading('create project from template', async () =>
        dataOf<Project>((await api.post('/ext/task_manager', { name, template_id: templateId })).data),
      )
    },

    async fetchProject(id: Id): Promise<Project> {
      this.loading = true
      this.error = null
      try {
        const project = dataOf<Project>((await api.get(apiPath`/ext/task_manager/${id}`)).data)
        this.currentProject = project
        this.currentProjectId = id
        return project
      } catch (error) {
        logApiError('Failed to load project:', error)
        if (isDenied(error)) this.permissionDenied = true
        else this.error = 'Failed to load project'
        throw error
      } finally {
        this.loading = false
      }
    },

    /** A lifecycle answer replaces the shown project when it is that one. */
    _took(project: Project): Project {
      if (project && this.currentProject && sameId(this.currentProject.id, project.id)) this.currentProject = project
      return project
    },

    async updateProject(id: Id, meta: Record<string, unknown>): Promise<Project> {
      return reading('update project', async () =>
        this._took(dataOf<Project>((await api.put(apiPath`/ext/task_manager/${id}`, { meta })).data)),
      )
    },

    async deleteProject(id: Id): Promise<void> {
      await reading('delete project', () => api.delete(apiPath`/ext/task_manager/${id}`))
    },

    completeProject(id: Id) {
      return this._lifecycle(id, 'complete')
    },
    archiveProject(id: Id) {
      return this._lifecycle(id, 'archive')
    },
    unarchiveProject(id: Id) {
      return this._lifecycle(id, 'unarchive')
    },
    pauseProject(id: Id) {
      return this._lifecycle(id, 'pause')
    },
    resumeProject(id: Id) {
      return this._lifecycle(id, 'resume')
    },
    cancelProject(id: Id) {
      return this._lifecycle(id, 'cancel')
    },
    reopenProject(id: Id) {
      return this._lifecycle(id, 'reopen')
    },

    async _lifecycle(id: Id, action: string): Promise<Project> {
      return reading(`${action} project`, async () =>
        this._took(dataOf<Project>((await api.post(apiPath`/ext/task_manager/${id}/${action}`)).data)),
      )
    },

    async duplicateProject(id: Id): Promise<Project> {
      return reading('duplicate project', async () => dataOf<Project>((await api.post(apiPath`/ext/task_manager/${id}/duplicate`)).data))
    },

    async saveAsTemplate(id: Id, name: string): Promise<Project> {
      return reading('save project template', async () =>
        dataOf<Project>((await api.post(apiPath`/ext/task_manager/${id}/save-template`, { template_name: name })).data),
      )
    },

    async shareProject(id: Id, everyone: boolean, userIds: Id[]): Promise<Project> {
      const body = { share_with_everyone: everyone, user_ids: everyone ? [] : userIds }
      return reading('share project', async () =>
        this._took(dataOf<Project>((await api.post(apiPath`/ext/task_manager/${id}/share`, body)).data)),
      )
    },

    async fetchShareableUsers(search = '') {
      const params = search ? { search } : {}
      return reading('fetch shareable users', async () =>
        listOf<{ id: Id; name?: string; email?: string }>(dataOf((await api.get('/ext/task_manager/shareable-users', { params })).data)),
      )
    },

    async fetchTeamMembers() {
      return reading('fetch team members', async () =>
        listOf<{ id: Id; name?: string; email?: string }>(dataOf((await api.get('/ext/task_manager/team-members')).data)),
      )
    },

    async updateBoardColumns(id: Id, columns: ProjectColumn[]): Promise<Project> {
      return reading('save columns', async () =>
        this._took(dataOf<Project>((await api.put(apiPath`/ext/task_manager/${id}/board-columns`, { columns })).data)),
      )
    },

    async fetchCards(id: Id): Promise<ProjectCard[]> {
      return reading('fetch cards', async () => listOf<ProjectCard>(dataOf((await api.get(apiPath`/ext/task_manager/${id}/cards`)).data)))
    },

    async addCard(
      id: Id,
      card: { title: string; description?: string | null; column: string; priority: number | null },
    ): Promise<ProjectCard> {
      const body = { title: card.title, description: card.description || null, column: card.column, priority: card.priority }
      return reading('add card', async () => dataOf<ProjectCard>((await api.post(apiPath`/ext/task_manager/${id}/cards`, body)).data))
    },

    async updateCard(id: Id, cardId: Id, changes: Record<string, unknown>): Promise<ProjectCard> {
      return reading('update card', async () =>
        dataOf<ProjectCard>((await api.put(apiPath`/ext/task_manager/${id}/cards/${cardId}`, changes)).data),
      )
    },

    async removeCard(id: Id, cardId: Id): Promise<void> {
      await reading('remove card', () => api.delete(apiPath`/ext/task_manager/${id}/cards/${cardId}`))
    },

    async fetchLabels(id: Id) {
      return reading('fetch labels', async () =>
        listOf<{ id: Id; name: string; color?: string }>(dataOf((await api.get(apiPath`/ext/task_manager/${id}/labels`)).data)),
      )
    },

    async createLabel(id: Id, name: string, color: string) {
      return reading('create label', async () =>
        dataOf<{ id: Id; name: string; color?: string }>((await api.post(apiPath`/ext/task_manager/${id}/labels`, { name, color })).data),
      )
    },

    async reorderCards(id: Id, order: Id[]): Promise<void> {
      await reading('reorder cards', () => api.post(apiPath`/ext/task_manager/${id}/cards/reorder`, { order }))
    },
  },
})

onSessionEnd('taskManager', () => useTaskManagerStore().$reset())
