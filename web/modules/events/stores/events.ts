// Event pipelines with their stages, the board's paged columns and the events
// list, with the moves made from either view.
import { defineStore } from 'pinia'
import { api } from '@core/http/api'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { renumbered, sameId, unseen, type Column, type EventEntry, type Pipeline, type Stage } from '../eventRules'

const PER_PAGE = 50

interface StagePage {
  data?: EventEntry[]
  meta?: { current_page?: number; last_page?: number; total?: number }
}

const byOrder = (stages: Stage[]) => [...stages].sort((a, b) => a.display_order - b.display_order)
const key = (id: unknown) => String(id)

export const useEventsStore = defineStore('events', {
  state: () => ({
    pipelines: [] as Pipeline[],
    pipelineId: null as Pipeline['id'] | null,
    stages: [] as Stage[],
    columns: {} as Record<string, Column>,
    list: [] as EventEntry[],
    listLoading: false,
    boardLoading: false,
    /** Settings: each pipeline's stages, in order. */
    stagesByPipeline: {} as Record<string, Stage[]>,
  }),

  getters: {
    pipeline: (state): Pipeline | null => state.pipelines.find((p) => sameId(p.id, state.pipelineId)) ?? null,
    boardColumns: (state): Column[] => state.stages.map((s) => state.columns[key(s.id)]).filter(Boolean),
  },

  actions: {
    /** The pipelines; keeps the chosen one while it exists, else the default, else the first. */
    async loadPipelines(): Promise<void> {
      try {
        this.pipelines = listOf<Pipeline>(dataOf((await api.get('/event-pipelines')).data))
      } catch (error) {
        logApiError('Failed to load event pipelines:', error)
        return
      }
      if (!this.pipelines.some((p) => sameId(p.id, this.pipelineId))) {
        this.pipelineId = (this.pipelines.find((p) => p.is_default) ?? this.pipelines[0])?.id ?? null
      }
    },

    async fetchStages(pipelineId: Pipeline['id']): Promise<Stage[]> {
      return byOrder(listOf<Stage>(dataOf((await api.get(`/event-pipelines/${pipelineId}/stages`)).data)))
    },

    async fetchStagePage(stageId: Stage['id'], page: number): Promise<Column> {
      const body = (await api.get(`/events/stage/${stageId}`, { params: { page, per_page: PER_PAGE } })).data as StagePage
      return {
        events: listOf<EventEntry>(body?.data),
        page: body?.meta?.current_page ?? page,
        lastPage: body?.meta?.last_page ?? page,
        total: body?.meta?.total ?? listOf(body?.data).length,
      }
    },

    /** The chosen pipeline's stages and the first page of each, in parallel. */
    async loadBoard(): Promise<void> {
      const pipelineId = this.pipelineId
      if (pipelineId == null) {
        this.stages = []
        this.columns = {}
        return
      }
      this.boardLoading = true
      try {
        const stages = await this.fetchStages(pipelineId)
        const pages = await Promise.all(
          stages.map((s) => this.fetchStagePage(s.id, 1).catch(() => ({ events: [], page: 1, lastPage: 1, total: 0 }))),
        )
        // A pipeline chosen while this loaded wins.
        if (!sameId(pipelineId, this.pipelineId)) return
        this.stages = stages
        this.columns = Object.fromEntries(stages.map((s, i) => [key(s.id), pages[i]]))
      } catch (error) {
        logApiError('Failed to load the events board:', error)
      } finally {
        this.boardLoading = false
      }
    },

    async reloadColumn(stageId: Stage['id']): Promise<void> {
      try {
        this.columns[key(stageId)] = await this.fetchStagePage(stageId, 1)
      } catch (error) {
        logApiError('Failed to reload a stage:', error)
      }
    },

    /** The next page of a column, adding only events it does not show yet. */
    async loadMore(stageId: Stage['id']): Promise<void> {
      const column = this.columns[key(stageId)]
      if (!column || column.page >= column.lastPage) return
      try {
        const next = await this.fetchStagePage(stageId, column.page + 1)
        column.events.push(...unseen(column.events, next.events))
        column.page = next.page
        column.lastPage = next.lastPage
        column.total = next.total
      } catch (error) {
        logApiError('Failed to load more events:', error)
      }
    },

    /** Moves a card at once; a refusal reloads both columns as the server has them. */
    async moveOnBoard(eventId: EventEntry['id'], toStageId: Stage['id'], index?: number): Promise<boolean> {
      const from = Object.entries(this.columns).find(([, c]) => c.events.some((e) => sameId(e.id, eventId)))
      const target = this.columns[key(toStageId)]
      if (!from || !target || from[0] === key(toStageId)) return false
      const [fromKey, source] = from
      const at = source.events.findIndex((e) => sameId(e.id, eventId))
      const [event] = source.events.splice(at, 1)
      event.stage_id = toStageId
      target.events.splice(index ?? target.events.length, 0, event)
      source.total = Math.max(0, source.total - 1)
      target.total += 1
      try {
        await api.post(`/events/${eventId}/move`, { stage_id: toStageId })
        return true
      } catch (error) {
        logApiError('Failed to move event:', error)
        await Promise.all([this.reloadColumn(fromKey), this.reloadColumn(toStageId)])
        return false
      }
    },

    /** The list view: every event, latest start first. */
    async loadList(search = ''): Promise<void> {
      this.listLoading = true
      const term = search.trim()
      try {
        const params: Record<string, unknown> = { all: true, sort: '-start_date' }
        if (term) params.search = term
        this.list = listOf<EventEntry>(dataOf((await api.get('/events', { params })).data))
      } catch (error) {
        logApiError('Failed to load events:', error)
      } finally {
        this.listLoading = false
      }
    },

    /** A stage chosen in the list: set at once, put back on failure. */
    async moveInList(event: EventEntry, stageId: Stage['id']): Promise<boolean> {
      const before = event.stage_id
      if (sameId(before, stageId)) return true
      event.stage_id = stageId
      try {
        await api.post(`/events/${event.id}/move`, { stage_id: stageId })
        return true
      } catch (error) {
        logApiError('Failed to move event:', error)
        event.stage_id = before
        return false
      }
    },

    // Settings: failures are logged and leave the lists as they were.

    /** Every pipeline, then each one's stages one after another (a failed one is empty). */
    async loadSettings(): Promise<void> {
      await this.loadPipelines()
      const out: Record<string, Stage[]> = {}
      for (const p of this.pipelines) {
        out[key(p.id)] = await this.fetchStages(p.id).catch(() => [])
      }
      this.stagesByPipeline = out
    },

    async settingsCall(what: string, run: () => Promise<unknown>, after: () => Promise<void>): Promise<boolean> {
      try {
        await run()
      } catch (error) {
        logApiError(`Failed to ${what}:`, error)
        return false
      }
      await after()
      return true
    },

    createPipeline(name: string) {
      const trimmed = name.trim()
      if (!trimmed) return Promise.resolve(false)
      return this.settingsCall(
        'create pipeline',
        () => api.post('/event-pipelines', { name: trimmed }),
        () => this.loadSettings(),
      )
    },
    renamePipeline(id: Pipeline['id'], name: string) {
      const trimmed = name.trim()
      if (!trimmed) return Promise.resolve(false)
      return this.settingsCall(
        'rename pipeline',
        () => api.put(`/event-pipelines/${id}`, { name: trimmed }),
        () => this.loadSettings(),
      )
    },
    makeDefault(id: Pipeline['id']) {
      return this.settingsCall(
        'set default pipeline',
        () => api.put(`/event-pipelines/${id}`, { is_default: true }),
        () => this.loadSettings(),
      )
    },
    deletePipeline(id: Pipeline['id']) {
      return this.settingsCall(
        'delete pipeline',
        () => api.delete(`/event-pipelines/${id}`),
        () => this.loadSettings(),
      )
    },

    async reloadStages(pipelineId: Pipeline['id']): Promise<void> {
      this.stagesByPipeline[key(pipelineId)] = await this.fetchStages(pipelineId).catch(() => this.stagesByPipeline[key(pipelineId)] ?? [])
    },

    addStage(pipelineId: Pipeline['id'], name: string) {
      const trimmed = name.trim()
      if (!trimmed) return Promise.resolve(false)
      return this.settingsCall(
        'add stage',
        () => api.post(`/event-pipelines/${pipelineId}/stages`, { name: trimmed }),
        () => this.reloadStages(pipelineId),
      )
    },

    /** One stage's changes, sent with its current position. */
    updateStage(
      pipelineId: Pipeline['id'],
      stage: Stage,
      changes: Partial<Pick<Stage, 'name' | 'is_terminal' | 'completion_pct' | 'color'>>,
    ) {
      const row = { id: stage.id, display_order: stage.display_order, ...changes }
      return this.settingsCall(
        'update stage',
        async () => {
          await api.put(`/event-pipelines/${pipelineId}/stages`, { stages: [row] })
          Object.assign(stage, changes)
        },
        () => this.reloadStages(pipelineId),
      )
    },

    /** The colour is taken at once; the server is told with the stage's position. */
    async setStageColor(pipelineId: Pipeline['id'], stage: Stage, color: string): Promise<boolean> {
      const before = stage.color
      stage.color = color
      try {
        await api.put(`/event-pipelines/${pipelineId}/stages`, { stages: [{ id: stage.id, display_order: stage.display_order, color }] })
        return true
      } catch (error) {
        logApiError('Failed to set stage colour:', error)
        stage.color = before
        return false
      }
    },

    /** A new order: every stage goes with its new position; a refusal reloads the stages. */
    async reorderStages(pipelineId: Pipeline['id'], ordered: Stage[]): Promise<boolean> {
      const rows = renumbered(ordered)
      this.stagesByPipeline[key(pipelineId)] = ordered.map((s, i) => ({ ...s, display_order: rows[i].display_order }))
      try {
        await api.put(`/event-pipelines/${pipelineId}/stages`, { stages: rows })
        return true
      } catch (error) {
        logApiError('Failed to reorder stages:', error)
        await this.reloadStages(pipelineId)
        return false
      }
    },

    removeStage(pipelineId: Pipeline['id'], stageId: Stage['id']) {
      return this.settingsCall(
        'remove stage',
        () => api.delete(`/event-pipelines/${pipelineId}/stages/${stageId}`),
        () => this.reloadStages(pipelineId),
      )
    },
  },
})

onSessionEnd('events', () => useEventsStore().$reset())
