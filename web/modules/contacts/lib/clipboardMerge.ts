// Merging pasted text into a record: the server extracts fields from the
// text, the dialog lets the user pick, and the view saves the record's data
// with the picked entries laid over it.
import { reactive } from 'vue'
import { readClipboardText } from '@core/bridge/native'
import { api } from '@core/http/api'
import { dataOf } from '@core/http/storeCalls'
import { logApiError } from '@core/logging/logApiError'

type Plain = Record<string, unknown>

const isObject = (v: unknown): v is Plain => v !== null && typeof v === 'object' && !Array.isArray(v)

/** The current data with the merged entries laid over it; nested objects merge, anything else is replaced. */
export function layOver(current: Plain, merged: Plain): Plain {
  const out: Plain = { ...current }
  for (const [key, value] of Object.entries(merged)) {
    if (key === '__proto__' || key === 'constructor' || key === 'prototype') continue
    out[key] = isObject(value) && isObject(out[key]) ? layOver(out[key] as Plain, value) : value
  }
  return out
}

/** What a confirmed merge saves: null from the dialog means every merged entry and contact. */
export function mergedRecord(
  current: { data: Plain; keyContacts: Plain[] },
  merged: { data: Plain; keyContacts: Plain[] | null },
  chosen: { data: Plain; keyContacts: Plain[] | null } | null,
): { data: Plain; key_contacts?: Plain[] } {
  const pick = chosen ?? merged
  const data = layOver(current.data, pick.data)
  const added = pick.keyContacts ?? []
  return added.length > 0 ? { data, key_contacts: [...current.keyContacts, ...added] } : { data }
}

const isEditable = (target: EventTarget | null) => {
  const el = target as HTMLElement | null
  return Boolean(el?.closest?.('input, textarea, select, [contenteditable=""], [contenteditable="true"]'))
}

export type MergeNotice = 'empty' | 'imported' | null

export interface MergeOptions {
  entityType: 'department' | 'group_account' | 'hiring_candidate'
  /** A record's id, or "new" to parse against an empty template. */
  entityId: () => string | null
  current: () => { data: Plain; keyContacts: Plain[] }
  /** The view's record is the one on screen. */
  shown: () => boolean
  /** Saves the merged parts; the view flushes its own pending save first. */
  save: (record: { data: Plain; key_contacts?: Plain[] }) => Promise<void>
  texts: { noData: string; parseFailed: string; saveFailed: string }
}

export function useClipboardMerge(options: MergeOptions) {
  const state = reactive({
    open: false,
    text: '',
    parsing: false,
    parseError: null as string | null,
    merged: null as Plain | null,
    mergedKeyContacts: null as Plain[] | null,
    confirming: false,
    saveError: null as string | null,
    notice: null as MergeNotice,
  })

  async function parse() {
    const id = options.entityId()
    if (id === null) return
    state.parsing = true
    state.parseError = null
    try {
      const answer = await api.post('/clipboard-parse', {
        source_text: state.text,
        entity_type: options.entityType,
        entity_id: id,
        current_data: options.current().data,
      })
      const body = dataOf<{ extracted_data?: unknown; key_contacts?: unknown }>(answer.data) ?? {}
      const extracted = isObject(body.extracted_data) ? body.extracted_data : {}
      const contacts = Array.isArray(body.key_contacts) ? (body.key_contacts.filter(isObject) as Plain[]) : null
      if (Object.keys(extracted).length === 0 && !contacts?.length) state.parseError = options.texts.noData
      state.merged = extracted
      state.mergedKeyContacts = contacts?.length ? contacts : null
    } catch (error) {
      logApiError('Failed to parse clipboard content:', error)
      const message = (error as { response?: { data?: { error?: { message?: string } } } }).response?.data?.error?.message
      state.parseError = message || options.texts.parseFailed
    } finally {
      state.parsing = false
    }
  }

  function start(text: string) {
    const trimmed = text.trim()
    if (trimmed === '') {
      state.notice = 'empty'
      return
    }
    state.text = trimmed
    state.merged = null
    state.mergedKeyContacts = null
    state.saveError = null
    state.open = true
    void parse()
  }

  /** A paste outside the view's inputs; the event carries the text, so no clipboard access is needed. */
  function onPaste(event: ClipboardEvent) {
    if (!options.shown() || state.open || isEditable(event.target)) return
    event.preventDefault()
    start(event.clipboardData?.getData('text/plain') ?? '')
  }

  /** A double-click on the preview reads the clipboard itself. */
  async function fromClipboard() {
    let text = ''
    try {
      text = await readClipboardText()
    } catch (error) {
      logApiError('Failed to read the clipboard:', error)
    }
    start(text)
  }

  async function confirm(chosen: { data: Plain; keyContacts: Plain[] | null } | null) {
    if (!state.merged) return
    state.confirming = true
    state.saveError = null
    try {
      await options.save(mergedRecord(options.current(), { data: state.merged, keyContacts: state.mergedKeyContacts }, chosen))
      state.open = false
      state.notice = 'imported'
    } catch (error) {
      logApiError('Failed to save merged data:', error)
      const message = (error as { response?: { data?: { message?: string } } }).response?.data?.message
      state.saveError = message || options.texts.saveFailed
    } finally {
      state.confirming = false
    }
  }

  const close = () => {
    state.open = false
  }

  return { state, onPaste, fromClipboard, retry: parse, confirm, close }
}
