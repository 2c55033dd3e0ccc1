// The editor of one MCP server, apart from its template. Saves are
// serialised: while one runs, Save and Connect are disabled and a second
// call waits for the running one instead of sending again, so a double
// click creates one server.
import { computed, reactive } from 'vue'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import { openExternal } from '@core/bridge/openExternal'
import {
  emptyForm,
  formChanged,
  formOf,
  saveBody,
  selectionChanged,
  snapshotOf,
  toggleTool,
  type McpForm,
  type McpServer,
} from './mcpServers'
import { pollUntilConnected, type OAuthPoll } from './oauthPolling'

export interface VaultEntry {
  id: string | number
  label?: string
  hostname?: string | null
  record_type?: string | null
}

export interface ToolCall {
  tool_name: string
  status: string
  duration_ms: number
  created_at: string
}

export interface TestOutcome {
  connected: boolean
  tool_count?: number
  resource_count?: number
  error?: string | null
  /** A failed request's message, shown as it is. */
  failure?: string
}

export interface EditorHooks {
  /** A new server was created: the tab takes its id. */
  onCreated(server: McpServer): void
  /** The server was deleted: the tab goes. */
  onDeleted(): void
}

function failureText(error: unknown): string {
  if (isAxiosError(error)) {
    const message = (error.response?.data as { message?: unknown } | undefined)?.message
    if (typeof message === 'string' && message) return message
  }
  return error instanceof Error ? error.message : String(error)
}

const isHttpsAddress = (address: unknown) => {
  try {
    return typeof address === 'string' && new URL(address).protocol === 'https:'
  } catch {
    return false
  }
}

export function createServerEditor(initialId: string, startsNew: boolean, hooks: EditorHooks) {
  const state = reactive({
    id: startsNew ? null : initialId,
    isNew: startsNew,
    form: emptyForm() as McpForm,
    saved: snapshotOf(emptyForm()),
    server: null as McpServer | null,
    selection: null as string[] | null,
    vault: [] as VaultEntry[],
    calls: [] as ToolCall[],
    callTotal: 0,
    saving: false,
    testing: false,
    test: null as TestOutcome | null,
  })
  let inFlight: Promise<void> | null = null
  let poll: OAuthPoll | null = null

  const managed = computed(() => state.form.transport_type === 'managed')
  const changed = computed(() => formChanged(state.form, state.saved, state.isNew))
  const tools = computed(() => state.server?.data?.capabilities?.tools ?? [])
  const resources = computed(() => state.server?.data?.capabilities?.resources ?? [])
  const selectionDirty = computed(() => selectionChanged(state.selection, state.server?.data?.enabled_tools ?? null))
  const oauthConnected = computed(() => Boolean(state.server?.oauth_token))

  function take(server: McpServer) {
    state.server = server
    state.form = formOf(server)
    state.selection = server.data?.enabled_tools ? [...server.data.enabled_tools] : null
    state.saved = snapshotOf(state.form)
  }

  async function fetchServer(): Promise<McpServer | null> {
    if (state.id === null) return null
    const answer = await api.get(apiPath`/mcp-servers/${state.id}`)
    return dataOf<McpServer>(answer.data)
  }

  async function reload() {
    try {
      const server = await fetchServer()
      if (server) take(server)
    } catch {}
  }

  async function load() {
    const reads: Promise<unknown>[] = [
      api
        .get('/password-vault/entries', { params: { limit: 100 } })
        .then((answer) => (state.vault = listOf<VaultEntry>(dataOf(answer.data))))
        .catch(() => {}),
    ]
    if (state.id !== null) {
      reads.push(reload())
      reads.push(
        api
          .get(apiPath`/mcp-servers/${state.id}/calls`, { params: { per_page: 50 } })
          .then((answer) => {
            state.calls = listOf<ToolCall>(answer.data?.data)
            state.callTotal = Number(answer.data?.meta?.total ?? state.calls.length) || 0
          })
          .catch(() => {}),
      )
    }
    await Promise.all(reads)
  }

  async function runSave() {
    // A typed secret is sent once; once stored, the field is empty again ("keep it").
    const secret = state.form.client_secret
    const sent = snapshotOf({ ...state.form, client_secret: '' })
    const body = saveBody(state.form)
    state.saving = true
    try {
      if (state.isNew) {
        const answer = await api.post('/mcp-servers', body)
        const created = dataOf<McpServer>(answer.data)
        state.id = String(created.id)
        state.isNew = false
        hooks.onCreated(created)
        state.server = created
        state.form = { ...formOf(created), data: {} }
        state.saved = snapshotOf(state.form)
      } else if (state.id !== null) {
        await api.put(apiPath`/mcp-servers/${state.id}`, body)
        if (state.form.client_secret === secret) state.form.client_secret = ''
        state.saved = sent
      }
    } catch {
      // the form stays changed, so Save stays enabled
    } finally {
      state.saving = false
    }
  }

  function save(): Promise<void> {
    if (!inFlight) inFlight = runSave().finally(() => (inFlight = null))
    return inFlight
  }

  async function testConnection() {
    if (state.id === null || managed.value) return
    state.testing = true
    state.test = null
    try {
      const answer = await api.post(apiPath`/mcp-servers/${state.id}/test`)
      const data = (answer.data?.data ?? {}) as { status?: string; tool_count?: number; resource_count?: number; error?: string }
      state.test = {
        connected: data.status === 'connected',
        tool_count: data.tool_count ?? 0,
        resource_count: data.resource_count ?? 0,
        error: data.error ?? null,
      }
      if (state.test.connected) await reload()
    } catch (error) {
      state.test = { connected: false, failure: failureText(error) }
    } finally {
      state.testing = false
    }
  }

  async function refresh() {
    if (state.id === null) return
    try {
      await api.post(apiPath`/mcp-servers/${state.id}/refresh`)
      await reload()
    } catch {}
  }

  async function remove() {
    if (state.id === null) return
    try {
      await api.delete(apiPath`/mcp-servers/${state.id}`)
      hooks.onDeleted()
    } catch {}
  }

  function toggle(name: string) {
    state.selection = toggleTool(
      state.selection,
      tools.value.map((t) => t.name),
      name,
    )
  }

  async function saveSelection() {
    if (state.id === null || !state.server) return
    const data = { ...(state.server.data ?? {}), enabled_tools: state.selection }
    try {
      await api.put(apiPath`/mcp-servers/${state.id}`, { data })
      state.server = { ...state.server, data }
      state.form = { ...state.form, data }
      state.saved = snapshotOf(state.form)
    } catch {}
  }

  function stopPolling() {
    poll?.stop()
    poll = null
  }

  async function connectOAuth() {
    if (state.saving) return
    if (changed.value) await save()
    if (state.id === null) return
    let address: unknown
    try {
      address = (await api.post(apiPath`/mcp-servers/${state.id}/oauth/initiate`)).data?.authorization_url
    } catch {
      return
    }
    if (!isHttpsAddress(address)) return
    stopPolling()
    // In the desktop the system browser opens it; in a browser a window without
    // an opener, so the provider's page cannot reach back into this one.
    await openExternal(address)
    poll = pollUntilConnected(
      async () => {
        const server = await fetchServer()
        return Boolean(server && (server.oauth_token || (server.status as string) === 'connected'))
      },
      () => void reload(),
    )
  }

  return {
    state,
    managed,
    changed,
    tools,
    resources,
    selectionDirty,
    oauthConnected,
    load,
    reload,
    save,
    testConnection,
    refresh,
    remove,
    toggle,
    saveSelection,
    connectOAuth,
    dispose: stopPolling,
  }
}
