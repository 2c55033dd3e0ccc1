// One pipeline board per family (deals, hiring): the pipelines, the chosen
// pipeline's stages, a paged column per stage, moves made at once and put back
// from the server on refusal, and live changes of the family's records.
import { defineStore } from 'pinia'
import { markRaw, toRaw } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { DEALS, HIRING, type PipelineDescriptor } from '../descriptors'
import { emptyColumn, sameId, unseen, type Column, type Id, type Pipeline, type PipelineCard, type Stage } from '../pipelineRules'

const PER_PAGE = 50

interface StagePage {
  data?: PipelineCard[]
  meta?: { current_page?: number; last_page?: number; total?: number }
}

const key = (id: unknown) => String(id)
// Cards are plain data, never changed in place: a change replaces the card and
// its column's array, so a move on a board of thousands tracks and redraws only
// what it touched instead of every card's fields.
const frozen = (card: PipelineCard): PipelineCard => markRaw({ ...card })
const cardsOf = (column: Column): PipelineCard[] => toRaw(column.cards)
const byOrder = (stages: Stage[]) => [...stages].sort((a, b) => a.display_order - b.display_order)

function definePipelineBoard(d: PipelineDescriptor) {
  return defineStore(`pipelineBoard.${d.key}`, {
    state: () => ({
      pipelines: [] as Pipeline[],
      pipelineId: null as Id | null,
      stages: [] as Stage[],
      columns: {} as Record<string, Column>,
      loading: false,
    }),

    getters: {
      pipeline: (state): Pipeline | null => state.pipelines.find((p) => sameId(p.id, state.pipelineId)) ?? null,
    },

    actions: {
      /** The pipelines; keeps the chosen one while it exists, else the default, else the first. */
      async loadPipelines(): Promise<void> {
        try {
          this.pipelines = listOf<Pipeline>(dataOf((await api.get(d.pipelinesPath)).data))
        } catch (error) {
          logApiError('Failed to load pipelines:', error)
          this.pipelines = []
        }
        if (!this.pipelines.some((p) => sameId(p.id, this.pipelineId))) {
          this.pipelineId = (this.pipelines.find((p) => p.is_default) ?? this.pipelines[0])?.id ?? null
        }
      },

      async fetchStages(pipelineId: Id): Promise<Stage[]> {
        const rows = listOf<Stage>(dataOf((await api.get(d.pipelinesPath + apiPath`/${pipelineId}/stages`)).data))
        return byOrder(rows.filter((s) => s.pipeline_id == null || sameId(s.pipeline_id, pipelineId)))
      },

      async fetchPage(stageId: Id, page: number): Promise<StagePage> {
        return (await api.get(d.recordsPath + apiPath`/stage/${stageId}`, { params: { page, per_page: PER_PAGE } })).data as StagePage
      },

      /** The chosen pipeline's stages and page 1 of every stage at once. */
      async loadBoard(): Promise<void> {
        const pipelineId = this.pipelineId
        if (pipelineId == null) {
          this.stages = []
          this.columns = {}
          return
        }
        this.loading = true
        try {
          const stages = await this.fetchStages(pipelineId)
          if (!sameId(pipelineId, this.pipelineId)) return
          this.stages = stages
          this.columns = Object.fromEntries(stages.map((s) => [key(s.id), emptyColumn()]))
          await Promise.all(stages.map((s) => this.loadPage(s.id, 1)))
        } catch (error) {
          logApiError('Failed to load stages:', error)
          this.stages = []
          this.columns = {}
        } finally {
          this.loading = false
        }
      },

      /** Page 1 replaces the column; later pages append what it does not show yet. */
      async loadPage(stageId: Id, page: number): Promise<void> {
        const column = this.columns[key(stageId)]
        if (!column) return
        column.loading = true
        try {
          const body = await this.fetchPage(stageId, page)
          const cards = listOf<PipelineCard>(body?.data).map(frozen)
          const now = this.columns[key(stageId)]
          if (!now) return
          now.cards = markRaw(page === 1 ? unseen([], cards) : [...cardsOf(now), ...unseen(cardsOf(now), cards)])
          now.page = body?.meta?.current_page ?? page
          now.lastPage = body?.meta?.last_page ?? now.page
          now.total = body?.meta?.total ?? now.cards.length
        } catch (error) {
          logApiError('Failed to load stages:', error)
          if (page === 1) Object.assign(column, emptyColumn())
        } finally {
          column.loading = false
        }
      },

      loadMore(stageId: Id): Promise<void> {
        const column = this.columns[key(stageId)]
        if (!column || column.loading || column.page >= column.lastPage) return Promise.resolve()
        return this.loadPage(stageId, column.page + 1)
      },

      /** Moves a card at once (both totals with it); a refusal reloads page 1 of both columns. */
      async moveCard(cardId: Id, toStageId: Id): Promise<boolean> {
        const at = this.locate(cardId)
        const target = this.columns[key(toStageId)]
        if (!at || !target || at.stageKey === key(toStageId)) return false
        const { stageKey: fromKey, column: source, index } = at
        const card = cardsOf(source)[index]
        source.cards = markRaw(cardsOf(source).filter((_, i) => i !== index))
        target.cards = markRaw([frozen({ ...card, stage_id: toStageId }), ...cardsOf(target)])
        source.total = Math.max(0, source.total - 1)
        target.total += 1
        try {
          await api.post(d.recordsPath + apiPath`/${cardId}/move`, { stage_id: toStageId })
          return true
        } catch (error) {
          logApiError('Failed to move deal:', error)
          await Promise.all([this.loadPage(fromKey, 1), this.loadPage(toStageId, 1)])
          return false
        }
      },

      /** Where a card is loaded now, if anywhere. */
      locate(id: Id): { stageKey: string; column: Column; index: number } | null {
        for (const [stageKey, column] of Object.entries(this.columns)) {
          const index = cardsOf(column).findIndex((c) => sameId(c.id, id))
          if (index >= 0) return { stageKey, column, index }
        }
        return null
      },

      /** A new record of the shown pipeline goes first in its loaded column. */
      liveCreated(entry: PipelineCard): void {
        if (!sameId(entry.pipeline_id, this.pipelineId) || this.locate(entry.id)) return
        const column = this.columns[key(entry.stage_id)]
        if (!column || column.page === 0) return
        column.cards = markRaw([frozen(entry), ...cardsOf(column)])
        column.total += 1
      },

      /** Same stage: replaced in place; another stage: out of the old column and first in the new one. */
      liveUpdated(entry: PipelineCard): void {
        const at = this.locate(entry.id)
        if (!at && !sameId(entry.pipeline_id, this.pipelineId)) return
        if (at && at.stageKey === key(entry.stage_id)) {
          at.column.cards = markRaw(cardsOf(at.column).map((c, i) => (i === at.index ? frozen({ ...c, ...entry }) : c)))
          return
        }
        if (at) {
          at.column.cards = markRaw(cardsOf(at.column).filter((_, i) => i !== at.index))
          at.column.total = Math.max(0, at.column.total - 1)
        }
        if (entry.is_active === false || !sameId(entry.pipeline_id, this.pipelineId)) return
        const column = this.columns[key(entry.stage_id)]
        if (!column || column.page === 0) return
        column.cards = markRaw([frozen(entry), ...cardsOf(column)])
        column.total += 1
      },

      liveDeleted(id: Id): void {
        const at = this.locate(id)
        if (!at) return
        at.column.cards = markRaw(cardsOf(at.column).filter((_, i) => i !== at.index))
        at.column.total = Math.max(0, at.column.total - 1)
      },
    },
  })
}

export const useDealsBoard = definePipelineBoard(DEALS)
export const useHiringBoard = definePipelineBoard(HIRING)

export const boardFor = (d: PipelineDescriptor) => (d.key === 'deals' ? useDealsBoard() : useHiringBoard())

onSessionEnd('pipeline boards', () => {
  useDealsBoard().$reset()
  useHiringBoard().$reset()
})
