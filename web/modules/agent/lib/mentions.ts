// The chat input's "@" list: which records and commands it offers, in which
// order and how many, and how a removed chip changes the references sent.

export interface EntityReference {
  type: string
  id: string | number
  display: string
}

export interface Candidate extends EntityReference {
  /** A command's description; for records, the line under the name is built from `record`. */
  description?: string
  record?: Record<string, unknown>
  /** What a query is looked for in, lower case, made once per candidate. */
  haystack?: string
}

export const MAX_CANDIDATES = 15

type Rec = Record<string, unknown>

const DISPLAY: Record<string, [fields: string[], fallback: string]> = {
  contact: [['display_name', 'company', 'name'], 'Contact'],
  task: [['display_name', 'name'], 'Task'],
  department: [['display_name', 'name'], 'Department'],
  group_account: [['display_name', 'name'], 'Group Account'],
  team_member: [['display_name', 'name'], 'Team Member'],
  file_folder: [['display_name', 'name'], 'Folder'],
  document_folder: [['display_name', 'name'], 'Folder'],
  file: [['display_name', 'name'], 'File'],
  document: [['display_name', 'name'], 'Document'],
  deal: [['display_name', 'company', 'name'], 'Unknown'],
  calendar: [['display_name', 'name'], 'Calendar'],
  calendar_event: [['display_name', 'title', 'name'], 'Event'],
  agent_team: [['display_name', 'name'], 'Agent Team'],
  agent_team_member: [['display_name', 'name'], 'Agent'],
  agent_team_project: [['display_name', 'name'], 'Project'],
  todo_list: [['display_name', 'name'], 'Todo List'],
  blog_post: [['display_name', 'title'], 'Blog Post'],
  extension: [['display_name', 'name'], 'Extension'],
  flight_offer: [['display_name', 'company', 'name'], 'Unknown'],
  stay: [['display_name', 'company', 'name'], 'Unknown'],
  slack_user: [['display_name', 'name'], 'User'],
}

const str = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '')

export function displayOf(type: string, record: Rec): string {
  if (type === 'slack_channel') {
    const name = str(record.name) || str(record.display_name).replace(/^#/, '') || 'channel'
    const workspace = str(record.workspace_name)
    return `#${name}${workspace ? ` · ${workspace}` : ''}`
  }
  const [fields, fallback] = DISPLAY[type] ?? [['display_name', 'name'], 'Item']
  for (const f of fields) if (str(record[f])) return str(record[f])
  return fallback
}

const validId = (id: unknown): id is string | number =>
  (typeof id === 'number' && Number.isFinite(id)) || (typeof id === 'string' && id !== '')

function candidate(type: string, record: unknown): Candidate | null {
  if (!record || typeof record !== 'object') return null
  const rec = record as Rec
  if (!validId(rec.id)) return null
  const display = displayOf(type, rec)
  const haystack = [display, rec.name, rec.company, rec.description, rec.email].map(str).join('\n').toLowerCase()
  return { type, id: rec.id, display, record: rec, haystack }
}

const many = (type: string, list: unknown): Candidate[] =>
  (Array.isArray(list) ? list : []).map((r) => candidate(type, r)).filter((c): c is Candidate => c !== null)

const isFolder = (r: unknown) => {
  const type = (r as Rec | null)?.type
  return type === 'folder' || type === 'file_folder' || type === 'document_folder'
}

/** A calendar event that has ended (its end, else its start, before now) is no longer offered. */
export function eventEnded(record: Rec, now: number): boolean {
  const at = Date.parse(str(record.end) || str(record.end_at) || str(record.start) || str(record.start_at))
  return Number.isFinite(at) && at < now
}

const liveEvents = (list: unknown, now: number) => (Array.isArray(list) ? list : []).filter((e) => !eventEnded(e as Rec, now))

/** The server search's answer as candidates, in the order of its lists. */
export function serverCandidates(data: Record<string, unknown> | null, now = Date.now()): Candidate[] {
  if (!data) return []
  const docs = Array.isArray(data.documents) ? data.documents : []
  return [
    ...many('contact', data.contacts),
    ...many('task', data.tasks),
    ...many('department', data.departments),
    ...many('group_account', data.group_accounts),
    ...many('team_member', data.teams),
    ...many('file_folder', data.file_folders),
    ...many('file', data.files),
    ...many('document_folder', docs.filter(isFolder)),
    ...many(
      'document',
      docs.filter((d) => !isFolder(d)),
    ),
    ...many('deal', data.deals),
    ...many('calendar', data.calendars),
    ...many('calendar_event', liveEvents(data.calendar_events, now)),
    ...many('extension', data.extensions),
    ...many('agent_team', data.agent_teams),
    ...many('agent_team_project', data.agent_team_projects),
    ...many('agent_team_member', data.agent_team_members),
    ...many('todo_list', data.todo_lists),
    ...many('blog_post', data.blog_posts),
    ...many('flight_offer', data.flights_and_stays),
    ...many('stay', data.flight_stays),
    ...many('slack_channel', data.slack_channels),
  ]
}

export interface LocalSources {
  indexes: Record<string, { items?: unknown[] } | undefined>
  /** The files store's folders. */
  folders: unknown[]
}

const items = (sources: LocalSources, name: string) => sources.indexes[name]?.items ?? []

/** The explorer's own indexes as candidates, in the list's order. */
export function localCandidates(sources: LocalSources, now = Date.now()): Candidate[] {
  const docs = items(sources, 'documents')
  const teams = items(sources, 'agent_teams')
  return [
    ...many('contact', items(sources, 'contacts')),
    ...many('task', items(sources, 'tasks')),
    ...many('department', items(sources, 'departments')),
    ...many('group_account', items(sources, 'group_accounts')),
    ...many('team_member', items(sources, 'team')),
    ...many('file_folder', sources.folders),
    ...many('document_folder', docs.filter(isFolder)),
    ...many(
      'document',
      docs.filter((d) => !isFolder(d)),
    ),
    ...many(
      'file',
      items(sources, 'files').filter((f) => !isFolder(f)),
    ),
    ...many('deal', items(sources, 'deals')),
    ...many('calendar', items(sources, 'calendars')),
    ...many('calendar_event', liveEvents(items(sources, 'calendar_events'), now)),
    ...teams.flatMap((t) => many((t as Rec)?.type === 'agent_team_project' ? 'agent_team_project' : 'agent_team', [t])),
    ...many('agent_team_member', items(sources, 'agent_team_members')),
    ...many('todo_list', items(sources, 'todo_lists')),
    ...many('blog_post', items(sources, 'blog')),
  ]
}

/** Whether a local candidate matches a query (trimmed, lower case already). */
export function matchesQuery(c: Candidate, query: string): boolean {
  if (!query) return true
  if (c.haystack !== undefined) return c.haystack.includes(query)
  const r = c.record ?? {}
  return [c.display, r.name, r.company, r.description, r.email, c.description].some((v) => str(v).toLowerCase().includes(query))
}

/** The first `limit` candidates matching the query; no more are looked at, as no more are shown. */
export function firstMatches(list: Candidate[], query: string, limit = MAX_CANDIDATES): Candidate[] {
  const out: Candidate[] = []
  for (const c of list) {
    if (out.length >= limit) break
    if (matchesQuery(c, query)) out.push(c)
  }
  return out
}

export interface DirectoryInfo {
  key: string
  labelKey: string | null
  mentions: boolean
  indexed: boolean
  atCommands: unknown[]
}

export function buildCommands(
  directories: DirectoryInfo[],
  translate: (key: string) => string | null,
  hasEcommerceLabels: boolean,
): Candidate[] {
  const out: Candidate[] = []
  const add = (name: string, description: string) => {
    if (name.length < 2 || out.some((c) => c.display.toLowerCase() === name.toLowerCase())) return
    out.push({ type: 'command', id: name, display: name, description })
  }
  for (const dir of directories) {
    if (!dir.mentions && !dir.indexed) continue
    const label = (dir.labelKey && translate(dir.labelKey)) || dir.key
    const squash = (s: string) => s.toLowerCase().replace(/[^a-z0-9]+/g, '')
    const base = squash(label) || squash(dir.key)
    const singular = base.length > 1 && base.endsWith('s') ? base.slice(0, -1) : base
    const search = `Search / query ${label}`
    add(`@${base}`, dir.key === 'tasks' ? `List or search ${label}` : search)
    add(`@${singular}`, search)
    for (const command of dir.atCommands) {
      const name = typeof command === 'string' ? command : str((command as Rec | null)?.name)
      if (name) add(`@${name.replace(/^@/, '')}`, search)
    }
    if (dir.key === 'tasks') {
      add(`@agent${singular}`, 'Create a new background task')
      add(`@new${singular}`, 'Create a task immediately')
    }
    if (['contacts', 'departments', 'group_accounts'].includes(dir.key)) add(`@new${singular}`, `Create a new ${singular}`)
    if (dir.key === 'users') add(`@new${singular}`, `Invite a new ${singular}`)
  }
  const fixed: Array<[string, string]> = [
    ['@find', 'Find any entity'],
    ['@rates', 'Check account rates'],
    ['@files', 'List uploaded files'],
    ['@inbox', 'Check email inbox'],
    ['@email', 'Search or compose email'],
    ['@extensions', 'List installed extensions'],
  ]
  if (hasEcommerceLabels)
    fixed.push(['@labels', 'Search shipping labels'], ['@shipping', 'Get shipping rates'], ['@ecommerce', 'E-commerce labels & shipping'])
  for (const [name, description] of fixed) add(name, description)
  return out
}

export const commandMatches = (c: Candidate, query: string) =>
  !query || c.display.toLowerCase().includes(query) || str(c.description).toLowerCase().includes(query)

const sameRef = (a: { type: string; id: unknown }, b: { type: string; id: unknown }) => a.type === b.type && String(a.id) === String(b.id)

/** The rows of the list: what was found, then Slack, which always keeps its own rows. */
export function combineCandidates(found: Candidate[], slackChannels: Candidate[], slackUsers: Candidate[]): Candidate[] {
  const channels = slackChannels.filter((c) => !found.some((f) => sameRef(f, c)))
  const slack = [...channels, ...slackUsers]
  return [...found.slice(0, Math.max(0, MAX_CANDIDATES - slack.length)), ...slack].slice(0, MAX_CANDIDATES)
}

/**
 * The references after a chip is removed: its own type and id go only when
 * no other chip of that pair is left in the input.
 */
export function referencesAfterRemoval<R extends { type: string; id: unknown }>(
  references: R[],
  removed: { type: string; id: unknown },
  remainingChips: Array<{ type: string; id: unknown }>,
): R[] {
  if (remainingChips.some((c) => sameRef(c, removed))) return references
  return references.filter((r) => !sameRef(r, removed))
}

/** Adds a reference unless one of that type and id is there. */
export function withReference<R extends { type: string; id: unknown }>(references: R[], added: R): R[] {
  return references.some((r) => sameRef(r, added)) ? references : [...references, added]
}

const COLOURS = ['blue', 'green', 'orange', 'purple', 'teal', 'pink', 'indigo', 'cyan']

export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean)
  if (words.length === 0) return '?'
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase()
  return `${words[0][0]}${words[words.length - 1][0]}`.toUpperCase()
}

export function avatarColour(c: Candidate): string {
  const r = c.record ?? {}
  if (c.type === 'contact') {
    if (r.is_customer && r.is_supplier) return 'purple'
    if (r.is_customer) return 'green'
    if (r.is_supplier) return 'blue'
  }
  let sum = 0
  for (const ch of c.display) sum += ch.charCodeAt(0)
  return COLOURS[sum % COLOURS.length]
}
