// The MCP server records the editor reads and writes, and the rules of its
// form. OAuth secrets never come from the server (it answers `oauth_token`
// as a marker), and the page sends a client secret only when one was typed:
// an empty field keeps the stored one. Token fields are never sent.

export type Transport = 'streamable_http' | 'sse' | 'managed' | 'stdio'
export type AuthType = 'none' | 'api_key' | 'bearer_token' | 'oauth2' | 'basic'
export type ServerStatus = 'active' | 'inactive' | 'error'

export interface McpTool {
  name: string
  description?: string
}

export interface McpResource {
  uri: string
  name?: string
  description?: string
}

export interface McpOAuth {
  authorization_endpoint?: string
  token_endpoint?: string
  client_id?: string
  scopes?: string[]
  expires_at?: string | null
}

export interface McpServerData {
  capabilities?: { tools?: McpTool[]; resources?: McpResource[] }
  enabled_tools?: string[] | null
  oauth?: McpOAuth
  managed_label?: string
  managed_by?: string
  [key: string]: unknown
}

export interface McpServer {
  id: string | number
  name: string
  display_name?: string
  endpoint_url: string
  transport_type: Transport
  auth_type: AuthType
  vault_entry_id: string | number | null
  status: ServerStatus
  tool_count?: number
  last_connected_at?: string | null
  oauth_token?: unknown
  data?: McpServerData | null
}

export interface McpForm {
  name: string
  endpoint_url: string
  transport_type: Transport
  auth_type: AuthType
  vault_entry_id: string | number | null
  status: ServerStatus
  data: McpServerData
  authorization_endpoint: string
  token_endpoint: string
  client_id: string
  client_secret: string
  scopes: string
}

export function emptyForm(): McpForm {
  return {
    name: '',
    endpoint_url: '',
    transport_type: 'streamable_http',
    auth_type: 'none',
    vault_entry_id: null,
    status: 'inactive',
    data: {},
    authorization_endpoint: '',
    token_endpoint: '',
    client_id: '',
    client_secret: '',
    scopes: '',
  }
}

/** The form for a loaded server: OAuth fields from its `oauth` data, scopes joined by blanks. */
export function formOf(server: McpServer): McpForm {
  const oauth = server.data?.oauth ?? {}
  return {
    name: server.name ?? '',
    endpoint_url: server.endpoint_url ?? '',
    transport_type: server.transport_type,
    auth_type: server.auth_type,
    vault_entry_id: server.vault_entry_id ?? null,
    status: server.status,
    data: server.data ?? {},
    authorization_endpoint: oauth.authorization_endpoint ?? '',
    token_endpoint: oauth.token_endpoint ?? '',
    client_id: oauth.client_id ?? '',
    client_secret: '',
    scopes: (oauth.scopes ?? []).join(' '),
  }
}

export const snapshotOf = (form: McpForm) => JSON.stringify(form)

/** Whether Save has something to save. */
export function formChanged(form: McpForm, saved: string, isNew: boolean): boolean {
  if (isNew) return form.name.trim() !== '' && form.endpoint_url.trim() !== ''
  return snapshotOf(form) !== saved
}

/** The body of a POST or PUT. */
export function saveBody(form: McpForm): Record<string, unknown> {
  const body: Record<string, unknown> = {
    name: form.name,
    endpoint_url: form.endpoint_url,
    transport_type: form.transport_type,
    auth_type: form.auth_type,
    vault_entry_id: form.auth_type === 'oauth2' ? null : form.vault_entry_id,
  }
  if (form.auth_type === 'oauth2') {
    const oauth: Record<string, unknown> = {
      authorization_endpoint: form.authorization_endpoint,
      token_endpoint: form.token_endpoint,
      client_id: form.client_id,
      scopes: form.scopes.split(/\s+/).filter(Boolean),
    }
    if (form.client_secret !== '') oauth.client_secret = form.client_secret
    body.data = { oauth }
  }
  return body
}

/** The selection after switching one tool: null means every tool. */
export function toggleTool(selection: readonly string[] | null | undefined, all: readonly string[], name: string): string[] | null {
  const current = selection ?? [...all]
  const next = current.includes(name) ? current.filter((n) => n !== name) : [...current, name]
  return all.every((n) => next.includes(n)) ? null : next
}

export const toolEnabled = (selection: readonly string[] | null | undefined, name: string) => !selection || selection.includes(name)

const sameSelection = (a: readonly string[] | null | undefined, b: readonly string[] | null | undefined) => {
  if (!a || !b) return !a && !b
  return a.length === b.length && a.every((n) => b.includes(n))
}

export const selectionChanged = (local: readonly string[] | null | undefined, saved: readonly string[] | null | undefined) =>
  !sameSelection(local, saved)

/** A vault entry as the picker shows it. */
export function vaultLabel(entry: { label?: string; hostname?: string | null; record_type?: string | null }, fallback: string): string {
  return `${entry.label ?? ''} (${entry.hostname || entry.record_type || fallback})`
}

export type Relative = { kind: 'justNow' } | { kind: 'minutes'; n: number } | { kind: 'hours'; n: number } | { kind: 'date'; date: Date }

/** How old a call is, as the history shows it. */
export function relativeAge(when: string | null | undefined, now: number = Date.now()): Relative | null {
  const time = when ? Date.parse(when) : NaN
  if (!Number.isFinite(time)) return null
  const seconds = (now - time) / 1000
  if (seconds < 60) return { kind: 'justNow' }
  if (seconds < 3600) return { kind: 'minutes', n: Math.floor(seconds / 60) }
  if (seconds < 86400) return { kind: 'hours', n: Math.floor(seconds / 3600) }
  return { kind: 'date', date: new Date(time) }
}

export interface Preset {
  id: string
  label: string
  icon: string
  descriptionKey: string | null
  endpoint: string
  auth: AuthType
}

export const PRESETS: readonly Preset[] = [
  {
    id: 'cloudflare',
    label: 'Cloudflare',
    icon: 'mdi-cloud-outline',
    descriptionKey: 'presetCloudflare',
    endpoint: 'https://my-mcp-server.my-account.workers.dev/mcp',
    auth: 'bearer_token',
  },
  {
    id: 'github',
    label: 'GitHub',
    icon: 'mdi-github',
    descriptionKey: 'presetGithub',
    endpoint: 'https://api.githubcopilot.com/mcp/',
    auth: 'bearer_token',
  },
  {
    id: 'brave',
    label: 'Brave Search',
    icon: 'mdi-search-web',
    descriptionKey: 'presetBrave',
    endpoint: 'https://api.search.brave.com/mcp',
    auth: 'api_key',
  },
  {
    id: 'slack',
    label: 'Slack',
    icon: 'mdi-slack',
    descriptionKey: 'presetSlack',
    endpoint: 'https://mcp.slack.com/mcp',
    auth: 'bearer_token',
  },
  {
    id: 'notion',
    label: 'Notion',
    icon: 'mdi-note-text',
    descriptionKey: 'presetNotion',
    endpoint: 'https://mcp.notion.com/mcp',
    auth: 'bearer_token',
  },
  {
    id: 'linear',
    label: 'Linear',
    icon: 'mdi-chart-gantt',
    descriptionKey: 'presetLinear',
    endpoint: 'https://mcp.linear.app/mcp',
    auth: 'bearer_token',
  },
  { id: 'custom', label: '', icon: 'mdi-cog', descriptionKey: null, endpoint: '', auth: 'none' },
]

/** The form after choosing a preset; "Custom Server" clears name and address. */
export function applyPreset(form: McpForm, preset: Preset): McpForm {
  return { ...form, name: preset.label, endpoint_url: preset.endpoint, transport_type: 'streamable_http', auth_type: preset.auth }
}

/** Ids the editor puts into request paths. */
export const isServerId = (value: unknown) => typeof value === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(value)
