// One deal or candidate in its tab: loading (or a "new" record from a
// prefill), the one writer of its `data`, the 1.5 s autosave in form mode,
// stage moves and proposals, the active switch, delete, sharing, versions,
// logged calls, merged pastes, and the record's own channel, whose pushes are
// ignored while the form is open.
import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { useAutosave } from '@core/forms/useAutosave'
import { logApiError } from '@core/logging/logApiError'
import { holdPrivate, type ChannelHold } from '@core/realtime/holdPrivate'
import { useTabsStore } from '@frame/stores/tabs'
import type { ContactVersion } from '@modules/contacts/stores/contacts'
import { withCall, type CallEntry } from '@modules/contacts/lib/callLog'
import type { PipelineDescriptor } from './descriptors'
import { sameId, type Id, type Stage } from './pipelineRules'

export interface StageProposal {
  created_at: string
  to_stage_id: Id
  to_stage_name: string
  status: 'pending' | 'accepted' | 'dismissed'
  resolved_at?: string | null
}

export interface PipelineRecord {
  id: Id
  name?: string | null
  display_name?: string | null
  company?: string | null
  email?: string | null
  pipeline_id?: Id | null
  stage_id?: Id | null
  is_active?: boolean
  can_edit_share?: boolean
  is_shared_with_everyone?: boolean
  shared_with?: { id: Id; name?: string; email?: string }[]
  key_contacts?: Record<string, unknown>[]
  activity?: Record<string, unknown>[]
  data?: Record<string, unknown>
  [field: string]: unknown
}

export type LoadError = 'notFound' | 'forbidden' | 'failed' | null

const statusOf = (error: unknown) => (error as { response?: { status?: number } })?.response?.status

export function usePipelineRecord(
  d: PipelineDescriptor,
  recordId: () => string,
  tabData: () => Record<string, unknown>,
  /** The record's `data` made from a prefill for a "new" one. */
  fromPrefill: (prefill: Record<string, unknown>) => Record<string, unknown>,
) {
  const tabs = useTabsStore()
  const isNew = computed(() => recordId() === 'new')
  const record = ref<PipelineRecord | null>(null)
  const form = ref<Record<string, unknown>>({})
  const keyContacts = ref<Record<string, unknown>[]>([])
  const stages = ref<Stage[]>([])
  const mode = ref<'preview' | 'form'>(isNew.value || tabData().editorMode === 'form' ? 'form' : 'preview')
  const loading = ref(false)
  const loadError = ref<LoadError>(null)
  const saving = ref(false)
  const path = (...rest: string[]) => d.recordsPath + apiPath`/${recordId()}` + rest.join('')

  // Pushes and loads replace the form only when the change did not come from typing.
  let syncing = false
  function take(next: PipelineRecord) {
    syncing = true
    record.value = next
    const data = { ...(next.data ?? {}) }
    for (const k of ['name', 'company'] as const) if ((data[k] == null || data[k] === '') && next[k]) data[k] = next[k]
    form.value = data
    keyContacts.value = listOf<Record<string, unknown>>(next.key_contacts ?? data.key_contacts)
    queueMicrotask(() => (syncing = false))
  }

  async function loadStages(pipelineId: Id | null | undefined) {
    if (pipelineId == null) return
    try {
      const rows = listOf<Stage>(dataOf((await api.get(d.pipelinesPath + apiPath`/${pipelineId}/stages`)).data))
      stages.value = rows
        .filter((s) => s.pipeline_id == null || sameId(s.pipeline_id, pipelineId))
        .sort((a, b) => a.display_order - b.display_order)
    } catch (error) {
      logApiError('Failed to load stages:', error)
    }
  }

  async function load(): Promise<void> {
    if (isNew.value) {
      const prefill = (tabData().prefill ?? {}) as Record<string, unknown>
      take({ id: 'new', data: fromPrefill(prefill), key_contacts: [] })
      await loadStages(tabData().pipeline_id as Id | undefined)
      return
    }
    loading.value = true
    loadError.value = null
    try {
      const next = dataOf<PipelineRecord>((await api.get(path())).data)
      take(next)
      await loadStages(next.pipeline_id)
      const name = next.display_name || next.name || next.company
      const tab = tabs.tabs.find((t) => t.type === d.recordTab && String(t.resource_id) === recordId())
      if (tab && name && tab.data?.name !== name) tabs.updateTabData(tab.id, { ...(tab.data ?? {}), name, company: next.company ?? null })
    } catch (error) {
      const status = statusOf(error)
      loadError.value = status === 404 ? 'notFound' : status === 403 ? 'forbidden' : 'failed'
      logApiError('Failed to load record:', error)
    } finally {
      loading.value = false
    }
  }

  /** The write-back starts from the record's latest `data`, so pushed parts are never dropped. */
  const writeBack = () => ({ ...(record.value?.data ?? {}), ...form.value })

  async function put(body: Record<string, unknown>) {
    const next = dataOf<PipelineRecord>((await api.put(path(), body)).data)
    if (next && typeof next === 'object' && 'id' in next) record.value = { ...record.value, ...next }
  }
  const saveForm = () => put({ data: writeBack(), key_contacts: keyContacts.value.filter((k) => k.name) })
  const { autosaving, autosaved, scheduleAutosave, flushAutosave } = useAutosave(saveForm)
  watch(
    [form, keyContacts],
    () => {
      if (syncing || isNew.value || mode.value !== 'form' || !record.value) return
      scheduleAutosave()
    },
    { deep: true },
  )

  /** Creates a new record, opens its own tab and closes the "new" one. */
  async function create(extra: Record<string, unknown> = {}): Promise<boolean> {
    saving.value = true
    try {
      const data = writeBack()
      const body: Record<string, unknown> = {
        data,
        key_contacts: keyContacts.value.filter((k) => k.name),
        name: data.name ?? '',
        pipeline_id: tabData().pipeline_id ?? null,
        ...extra,
      }
      if (tabData().stage_id != null) body.stage_id = tabData().stage_id
      const made = dataOf<PipelineRecord>((await api.post(d.recordsPath, body)).data)
      tabs.closeTabByResource(d.recordTab, 'new')
      const company = made.company || made.current_company
      tabs.openTab(d.recordTab, String(made.id), { name: made.name || company || made.display_name || '' })
      return true
    } catch (error) {
      logApiError('Failed to create record:', error)
      return false
    } finally {
      saving.value = false
    }
  }

  async function saveAndPreview() {
    saving.value = true
    try {
      await flushAutosave()
      await saveForm()
      await load()
      mode.value = 'preview'
    } catch (error) {
      logApiError('Failed to save record:', error)
    } finally {
      saving.value = false
    }
  }

  async function moveTo(stageId: Id): Promise<void> {
    if (!record.value || sameId(record.value.stage_id, stageId)) return
    const before = record.value.stage_id
    record.value.stage_id = stageId
    try {
      await api.post(path(apiPath`/move`), { stage_id: stageId })
    } catch (error) {
      logApiError('Failed to move deal:', error)
      if (record.value) record.value.stage_id = before
    }
  }

  const proposals = computed(() => listOf<StageProposal>(record.value?.data?.stage_proposals).filter((p) => p.status === 'pending'))

  /** Accepting moves first; either way the proposal is marked with the time and saved. */
  async function resolveProposal(proposal: StageProposal, accept: boolean) {
    if (!record.value) return
    await flushAutosave()
    try {
      if (accept) await api.post(path(apiPath`/move`), { stage_id: proposal.to_stage_id })
      const all = listOf<StageProposal>(record.value.data?.stage_proposals).map((p) =>
        p.status === 'pending' && p.created_at === proposal.created_at && p.to_stage_name === proposal.to_stage_name
          ? { ...p, status: accept ? ('accepted' as const) : ('dismissed' as const), resolved_at: new Date().toISOString() }
          : p,
      )
      await put({ data: { ...writeBack(), stage_proposals: all } })
      await load()
    } catch (error) {
      logApiError('Failed to resolve stage proposal:', error)
    }
  }

  async function setActive(active: boolean) {
    try {
      if (active) await api.put(path(), { is_active: true })
      else await api.delete(path())
      await load()
    } catch (error) {
      logApiError('Failed to change active state:', error)
    }
  }

  async function remove(): Promise<boolean> {
    try {
      await api.delete(path())
      tabs.closeTabByResource(d.recordTab, recordId())
      return true
    } catch (error) {
      logApiError('Failed to delete record:', error)
      return false
    }
  }

  /** Saves parts of the record after any pending form save, then shows the answer. */
  async function saveParts(body: Record<string, unknown>) {
    await flushAutosave()
    await put(body)
    if (record.value) take(record.value)
  }

  /** A logged or edited call, laid into the latest `data`. */
  const saveCall = (call: CallEntry) => saveParts({ data: withCall(writeBack(), call) })

  async function share(payload: { share_with_everyone: boolean; user_ids: Id[] }) {
    await api.post(path(apiPath`/share`), {
      is_shared_with_everyone: payload.share_with_everyone,
      shared_with: payload.share_with_everyone ? [] : payload.user_ids,
    })
    await load()
  }

  const history = async () => listOf<ContactVersion>(dataOf((await api.get(path(apiPath`/history`))).data))

  async function restoreVersion(historyId: Id): Promise<boolean> {
    try {
      await api.post(path(apiPath`/restore`), { history_id: historyId })
      await load()
      return true
    } catch (error) {
      logApiError('Failed to restore from history:', error)
      return false
    }
  }

  // The record's own channel, held while the tab is open.
  let hold: ChannelHold | null = null
  function listen() {
    hold?.release()
    hold = null
    if (isNew.value) return
    hold = holdPrivate(`${d.eventPrefix}.${recordId()}`)
    hold.listen(`.${d.eventPrefix}.updated`, (payload) => {
      if (mode.value === 'form' || !record.value) return
      const entry = (payload.display_entry ?? payload) as PipelineRecord
      const next: PipelineRecord = { ...record.value, ...entry }
      for (const part of ['data', 'key_contacts', 'activity'] as const) if (payload[part] !== undefined) next[part] = payload[part] as never
      take(next)
    })
  }
  onBeforeUnmount(() => hold?.release())

  watch(
    recordId,
    () => {
      listen()
      void load()
    },
    { immediate: true },
  )

  return {
    isNew,
    record,
    form,
    keyContacts,
    stages,
    mode,
    loading,
    loadError,
    saving,
    autosaving,
    autosaved,
    proposals,
    load,
    create,
    saveAndPreview,
    flushAutosave,
    moveTo,
    resolveProposal,
    setActive,
    remove,
    writeBack,
    saveParts,
    saveCall,
    share,
    history,
    restoreVersion,
  }
}
