// Records with free-form `data` rendered as Markdown for the read-only
// previews of contacts, group accounts and departments. The result goes
// through the page's one sanitising renderer; here every table cell is
// escaped so a value can never break out of its table.

export type Translate = (key: string) => string

export interface MarkdownOptions {
  /** Section texts; without one the key itself stands in. */
  t?: Translate
  /** For the call log's dates. */
  locale?: string
}

type Plain = Record<string, unknown>

const isObject = (v: unknown): v is Plain => v !== null && typeof v === 'object' && !Array.isArray(v)

/** Underscores become blanks and every word starts upper-case: `town_city` reads "Town City". */
export function humanise(key: string): string {
  return key.replace(/_/g, ' ').replace(/(^|\s)(\S)/g, (_m, space: string, letter: string) => space + letter.toUpperCase())
}

const escapeCell = (text: string) => text.replace(/\|/g, '\\|').replace(/\r?\n|\r/g, ' ')

function cell(value: unknown): string {
  if (value === null || value === undefined) return ''
  if (typeof value === 'object') return escapeCell(JSON.stringify(value))
  return escapeCell(String(value))
}

function isEmpty(value: unknown): boolean {
  if (value === null || value === undefined || value === '') return true
  if (Array.isArray(value)) return value.length === 0
  return isObject(value) && Object.keys(value).length === 0
}

const row = (cells: string[]) => `| ${cells.join(' | ')} |`

/** A table of objects: preferred columns that occur first, then the others by first appearance. */
export function objectTable(list: Plain[], preferred: string[] = []): string {
  const seen: string[] = []
  for (const item of list) for (const key of Object.keys(item)) if (!seen.includes(key)) seen.push(key)
  const columns = [...preferred.filter((k) => seen.includes(k)), ...seen.filter((k) => !preferred.includes(k))]
  const lines = [row(columns.map(humanise)), row(columns.map(() => '---')), ...list.map((item) => row(columns.map((k) => cell(item[k]))))]
  return `${lines.join('\n')}\n`
}

function listText(list: unknown[]): string {
  return escapeCell(list.map((v) => (v !== null && typeof v === 'object' ? JSON.stringify(v) : String(v ?? ''))).join(', '))
}

/** A flat object as "| Field | Value |" rows; nothing when no entry has a value. */
export function fieldTable(object: Plain, headers: [string, string] = ['Field', 'Value']): string {
  const entries = Object.entries(object).filter(([, v]) => !isEmpty(v))
  if (entries.length === 0) return ''
  const lines = [row(headers), row(['---', '---'])]
  for (const [key, value] of entries) lines.push(row([escapeCell(humanise(key)), Array.isArray(value) ? listText(value) : cell(value)]))
  return `${lines.join('\n')}\n`
}

const quoted = (text: string) => text.replace(/\r?\n/g, '\n> ')

function notes(list: Plain[]): string {
  return `${list
    .map((n) => `> **${String(n.date ?? '')}**${n.user ? ` · ${String(n.user)}` : ''}\n> ${quoted(String(n.text ?? ''))}`)
    .join('\n>\n')}\n`
}

const activityRows = (list: Plain[]) => list.map((a) => row([cell(a.date), cell(a.user || 'System'), cell(a.action)])).join('\n')

/** One value of `data`, at a depth that starts at 0. */
export function renderValue(value: unknown, depth = 0, headers: [string, string] = ['Field', 'Value']): string {
  if (value === null || value === undefined || value === '') return ''
  if (typeof value !== 'object') return `${String(value)}\n`
  if (Array.isArray(value)) {
    if (value.length === 0) return ''
    if (value.every(isObject)) {
      const first = value[0] as Plain
      if ('date' in first && 'text' in first) return notes(value as Plain[])
      if ('date' in first && 'action' in first) return `${activityRows(value as Plain[])}\n`
      return objectTable(value as Plain[])
    }
    return value.map((v) => `- ${v !== null && typeof v === 'object' ? JSON.stringify(v) : String(v)}\n`).join('')
  }
  const nested = Object.entries(value).filter(([, v]) => v !== null && typeof v === 'object')
  if (nested.length === 0 || depth >= 2) return fieldTable(value as Plain, headers)
  const plain = Object.fromEntries(Object.entries(value).filter(([, v]) => v === null || typeof v !== 'object'))
  const table = fieldTable(plain, headers)
  let out = table ? `${table}\n` : ''
  for (const [key, v] of nested) out += `**${humanise(key)}**\n\n${renderValue(v, depth + 1, headers)}\n`
  return out
}

export interface CallLogEntry {
  number?: string
  date?: string
  caller?: string
  direction?: string
  notes?: string
  recording_url?: string | null
}

// A link target that cannot end the Markdown link early.
const linkTarget = (address: string) =>
  address.replace(/[\s()<>]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`)

function callLog(entries: CallLogEntry[], recording: string, locale?: string): string {
  const when = (date: unknown) => {
    const parsed = typeof date === 'string' ? new Date(date) : null
    if (!parsed || Number.isNaN(parsed.getTime())) return String(date ?? '')
    return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' }).format(parsed)
  }
  return entries
    .map((e) => {
      let line = `> ${e.direction === 'inbound' ? '📲' : '📞'} **${String(e.number ?? '')}** — ${when(e.date)}${e.caller ? ` · ${e.caller}` : ''}`
      if (e.notes) line += `\n> ${quoted(String(e.notes))}`
      if (e.recording_url) line += `\n> [${recording}](${linkTarget(String(e.recording_url))})`
      return line
    })
    .join('\n>\n')
}

interface RecordTexts {
  untitled: string
  keyContacts: string
  callLog: string
  recording: string
  activity: string
  activityHeaders: [string, string, string]
  fieldHeaders: [string, string]
}

function recordMarkdown(
  title: string | null,
  data: Plain,
  keyContacts: Plain[] | null,
  activity: Plain[],
  left: string[],
  texts: RecordTexts,
  locale?: string,
): string {
  const parts: string[] = []
  if (title !== null) parts.push(`# ${title || texts.untitled}\n`)
  if (keyContacts && keyContacts.length > 0)
    parts.push(`## ${texts.keyContacts}\n\n${objectTable(keyContacts, ['name', 'role', 'email', 'phone', 'notes'])}`)
  const calls = Array.isArray(data.call_log) ? (data.call_log as CallLogEntry[]) : []
  if (title !== null && calls.length > 0) parts.push(`## ${texts.callLog}\n\n${callLog(calls, texts.recording, locale)}\n`)
  for (const [key, value] of Object.entries(data)) {
    if (left.includes(key) || isEmpty(value)) continue
    parts.push(`## ${humanise(key)}\n\n${renderValue(value, 0, texts.fieldHeaders)}`)
  }
  if (activity.length > 0) {
    const [date, user, action] = texts.activityHeaders
    parts.push(
      `## ${texts.activity}\n\n${row([date, user, action])}\n${row(['---', '---', '---'])}\n${activityRows([...activity].reverse())}\n`,
    )
  }
  return `${parts.map((p) => p.replace(/\n+$/, '')).join('\n\n')}\n`
}

const titleOf = (...values: unknown[]) => values.map((v) => (typeof v === 'string' ? v.trim() : '')).find(Boolean) ?? ''
const asList = (v: unknown) => (Array.isArray(v) ? v.filter(isObject) : [])
const withFallback = (t?: Translate) => (key: string) => {
  const text = t?.(key)
  return text && text !== '' ? text : key
}

export function contactMarkdown(data: unknown, keyContacts: unknown, activity: unknown, { t, locale }: MarkdownOptions = {}): string {
  const say = withFallback(t)
  const fields = isObject(data) ? data : {}
  const left = ['name', 'company', 'email', 'phone', 'country_code', 'country_name', 'is_customer', 'is_supplier', 'call_log']
  return recordMarkdown(
    titleOf(fields.company, fields.name),
    fields,
    asList(keyContacts),
    asList(activity),
    left,
    {
      untitled: say('contacts.untitledContact'),
      keyContacts: say('contacts.keyContacts'),
      callLog: say('contacts.callLogTitle'),
      recording: say('contacts.callRecording'),
      activity: say('contacts.activityLog'),
      activityHeaders: [say('contacts.activityDate'), say('contacts.activityUser'), say('contacts.activityAction')],
      fieldHeaders: [say('contacts.field'), say('contacts.value')],
    },
    locale,
  )
}

export function groupAccountMarkdown(data: unknown, keyContacts: unknown, activity: unknown, { t, locale }: MarkdownOptions = {}): string {
  const say = withFallback(t)
  const fields = isObject(data) ? data : {}
  return recordMarkdown(
    titleOf(fields.name),
    fields,
    asList(keyContacts),
    asList(activity),
    ['name', 'description', 'call_log'],
    {
      untitled: 'Untitled Group Account',
      keyContacts: say('groupAccounts.keyContacts'),
      callLog: say('groupAccounts.callLogTitle'),
      recording: 'Recording',
      activity: say('groupAccounts.activityLog'),
      activityHeaders: [say('groupAccounts.activityDate'), say('groupAccounts.activityUser'), say('groupAccounts.activityAction')],
      fieldHeaders: ['Field', 'Value'],
    },
    locale,
  )
}

export function departmentMarkdown(data: unknown, activity: unknown): string {
  const fields = isObject(data) ? data : {}
  const text = recordMarkdown(null, fields, null, asList(activity), ['name', 'description'], {
    untitled: '',
    keyContacts: '',
    callLog: '',
    recording: 'Recording',
    activity: 'Activity',
    activityHeaders: ['Date', 'User', 'Action'],
    fieldHeaders: ['Field', 'Value'],
  })
  return text === '\n' ? '' : text
}
