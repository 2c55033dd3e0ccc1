// The agent store against the simulator: real posts, real replies over the
// realtime channel, the simulator's reply scripts chosen through its control
// plane.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import enUS from '../lang/en-US.json'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { requestsTo } = await import('../../../core/testing/simulator')
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('../../../core/realtime/echo')
await loadRealtimeLibrary()
const { mergeExtensionMessages } = await import('../../../core/i18n')
const { useTenantStore } = await import('../../../core/stores/tenant')
const { useTabsStore } = await import('../../../frame/stores/tabs')
const { useAgentStore, WATCHDOG_MS } = await import('./agent')
const { useAgentNotificationsStore } = await import('./agentNotifications')
const { useMergeConflictsStore } = await import('./mergeConflicts')

const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, clearStorage: true })
mergeExtensionMessages(enUS)
// The test DOM's FormData lacks the standard tag the HTTP client looks for before sending a form.
Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: 'FormData', configurable: true })
afterEach(() => {
  useAgentStore().$reset()
  useAgentNotificationsStore().$reset()
})

type Event = Record<string, unknown>
type Store = ReturnType<typeof useAgentStore>

const grace = () => acme.users.find((u) => u.email === 'grace@acme.test')!
const reverb = (ws = acme) => (ws as unknown as { reverb: Record<string, unknown> }).reverb
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))
const steps = (events: Event[], gap = 20) => events.map((event) => ({ after_ms: gap, event }))
const nextReply = (chat: number | string, plan: Record<string, unknown>, workspace?: string) =>
  sim.control('POST', `/control/agents/${chat}/next-reply`, workspace ? { ...plan, workspace } : plan)
const posts = async (chat: number | string) =>
  (await requestsTo(sim, `/api/agents/${chat}/messages`)).map((r) => r.body as Record<string, unknown>)

async function connect(ws = acme): Promise<void> {
  initEchoRuntime(reverb(ws))
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'))
}

/** Signed in as grace with the realtime client up and chat 301 (or `chat`) selected and heard. */
async function openChat(chat: number | null = 301): Promise<Store> {
  await signInTo(sim, acme, grace())
  await connect()
  const agent = useAgentStore()
  agent.subscribeToChatEvents(grace().id)
  if (chat !== null) {
    await agent.selectAgent(chat)
    await heard(`private-agent.${chat}`)
  }
  await heard(`private-tenant.acme_db.user.${grace().id}`)
  return agent
}

async function heard(channel: string): Promise<void> {
  await vi.waitFor(async () => {
    const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
    expect(socket.channels).toContain(channel)
  })
}

async function channelsHeard(): Promise<string[]> {
  const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
  return socket.channels.filter((c) => c.startsWith('private-agent.'))
}

const settled = (agent: Store) =>
  vi.waitFor(() => {
    expect(agent.outstandingSends).toEqual([])
    expect(agent.streamStatus).not.toBe('streaming')
  })

const chips = () => useAgentNotificationsStore().notifications

/** Records the fields a test reads after each stream event the store applies. */
function recordEvents(agent: Store) {
  const seen: Array<{ type: string; state: Record<string, unknown>; chip: unknown }> = []
  agent.$onAction(({ name, args, after }) => {
    if (name !== 'handleStreamEvent') return
    after(() => {
      const chip = chips()[0] ?? null
      seen.push({
        type: String((args[0] as Event).type),
        state: JSON.parse(
          JSON.stringify({
            streamStatus: agent.streamStatus,
            streamingContent: agent.streamingContent,
            agentic: agent.agenticState,
            workerTree: agent.workerTree,
            pendingAction: agent.pendingAction,
            pendingEnable: agent.pendingEnable,
            pendingQuestion: agent.pendingQuestion,
            clarification: agent.clarification,
            error: agent.error,
            conversationExpired: agent.conversationExpired,
            creditDepleted: agent.creditDepleted,
            last: agent.messages.at(-1) ?? null,
          }),
        ),
        chip: chip && { status: chip.status, detail: chip.detail },
      })
    })
  })
  return (type: string) => seen.find((s) => s.type === type)!
}

describe('the reply stream', () => {
  // One reply per row: the row's event, then a finish unless the row ends or stops the reply itself.
  const rows: Array<[string, Event, Record<string, unknown>, unknown?]> = [
    [
      'thinking',
      { type: 'thinking', iteration: 2, complexity: 'simple', model: 'sim-small', status: 'Reading' },
      { agentic: expect.objectContaining({ status: 'thinking', iteration: 2, modelComplexity: 'simple', modelName: 'sim-small' }) },
      { status: 'working', detail: 'Reading' },
    ],
    [
      'tool_start',
      { type: 'tool_start', tool: 'searchContacts' },
      { agentic: expect.objectContaining({ status: 'executing', currentTool: 'searchContacts' }) },
      { status: 'queued', detail: 'Running searchContacts...' },
    ],
    [
      'tool_result',
      { type: 'tool_result', tool: 'searchContacts', success: false, iteration: 1 },
      {
        agentic: expect.objectContaining({ currentTool: null, toolsExecuted: [{ tool: 'searchContacts', success: false, iteration: 1 }] }),
      },
      { status: 'queued', detail: 'searchContacts failed' },
    ],
    [
      'artifacts',
      {
        type: 'artifacts',
        artifacts: [
          { type: 'file', id: 88, filename: 'report.pdf' },
          { type: 'file', id: '../x', filename: 'evil' },
          { type: '<img>', id: 1 },
        ],
      },
      { agentic: expect.objectContaining({ artifacts: [{ type: 'file', id: 88, filename: 'report.pdf' }] }) },
    ],
    [
      'pending_action',
      { type: 'pending_action', action: 'send_email', summary: { heading: 'Send email' } },
      {
        pendingAction: { id: null, action: 'send_email', tool: 'send_email', summary: { heading: 'Send email' } },
        agentic: expect.objectContaining({ status: 'awaiting_confirmation' }),
      },
      { status: 'awaiting', detail: 'Awaiting confirmation' },
    ],
    [
      'tool_blocked',
      { type: 'tool_blocked', tool: 'deleteContact', can_enable: true },
      {
        pendingEnable: { tool: 'deleteContact', label: 'deleteContact', risk: 'write', canEnable: true, message: '' },
        agentic: expect.objectContaining({ status: 'awaiting_confirmation' }),
      },
    ],
    [
      'agent_question',
      { type: 'agent_question', prompt: 'Which inbox?', options: ['Sales'] },
      { pendingQuestion: { prompt: 'Which inbox?', fields: [], options: ['Sales'], allowFreeText: true } },
    ],
    ['content', { type: 'content', content: 'Hello ' }, { streamingContent: 'Hello ', streamStatus: 'streaming' }],
    [
      'worker_tree_spawned',
      { type: 'worker_tree_spawned', master_id: 'm1', root_task_uuid: 'r1', slave_count: 3, plan: ['Collect invoices', ' ', 'Summarise'] },
      {
        workerTree: expect.objectContaining({ active: true, masterId: 'm1', totalWorkers: 3, plan: ['Collect invoices', 'Summarise'] }),
        last: expect.objectContaining({ _plan: true, content: "Here's my plan:\n1. Collect invoices\n2. Summarise" }),
      },
    ],
    [
      'worker_progress',
      { type: 'worker_progress', completed: 1, total: 3 },
      { workerTree: expect.objectContaining({ completedWorkers: 1, totalWorkers: 3, progress: 33 }) },
    ],
    [
      'worker_tool_result',
      { type: 'worker_tool_result', permission_denied: true },
      { workerTree: expect.objectContaining({ permissionDenials: 1 }) },
    ],
    ['done', { type: 'done' }, { streamStatus: 'streaming' }],
    ['an unknown kind', { type: 'sparkle', content: 'extra', tool_calls: [{}] }, { streamingContent: 'extra' }],
    [
      'finish',
      { type: 'finish', iterations: 3, validation_warnings: 2, full_content: 'All done' },
      {
        streamStatus: 'complete',
        agentic: expect.objectContaining({ status: 'complete', totalIterations: 3, validationWarnings: 2 }),
        last: expect.objectContaining({ role: 'assistant', content: 'All done' }),
      },
    ],
    [
      'error',
      { type: 'error', message: 'Model overloaded', action: 'new_agent' },
      { streamStatus: 'error', error: 'Model overloaded', conversationExpired: true },
      { status: 'failed', detail: 'Model overloaded' },
    ],
    [
      'ai_disabled',
      { type: 'ai_disabled' },
      { streamStatus: 'complete', last: expect.objectContaining({ content: 'AI is currently disabled.' }) },
      { status: 'failed', detail: 'AI disabled' },
    ],
    [
      'credit_depleted',
      { type: 'credit_depleted' },
      { creditDepleted: true, last: expect.objectContaining({ content: enUS.agent.chat.creditDepleted }) },
      { status: 'failed', detail: enUS.agent.chat.creditDepleted },
    ],
    [
      'maintenance',
      { type: 'maintenance' },
      {
        streamStatus: 'idle',
        streamingContent: '',
        last: expect.objectContaining({ _maintenance: true, content: enUS.chat.maintenanceMessage }),
      },
    ],
    [
      'clarification_needed',
      {
        type: 'clarification_needed',
        clarification_type: 'candidates',
        candidates: [{ bundle: 'mail', description: 'Email' }],
        confidence: 0.4,
      },
      {
        streamStatus: 'idle',
        clarification: {
          active: true,
          type: 'candidates',
          candidates: [{ bundle: 'mail', description: 'Email' }],
          confidence: 0.4,
          round: 1,
        },
      },
    ],
  ]
  const ENDING = new Set(['finish', 'error', 'ai_disabled', 'credit_depleted', 'maintenance', 'clarification_needed'])

  it.each(rows)('%s', async (_name, event, expected, chip) => {
    const agent = await openChat(302)
    const after = recordEvents(agent)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'debug').mockImplementation(() => {})
    await nextReply(302, { steps: steps(ENDING.has(String(event.type)) ? [event] : [event, { type: 'finish' }]) })
    await agent.sendMessage('row')
    await settled(agent)
    const seen = after(String(event.type))
    expect(seen.state).toMatchObject(expected)
    if (chip !== undefined) expect(seen.chip).toEqual(chip)
  })

  it('a reply only of tool runs leaves "Done."; a final text equal to the question is not repeated', async () => {
    const agent = await openChat(302)
    await nextReply(302, {
      steps: steps([
        { type: 'tool_start', tool: 'x' },
        { type: 'tool_result', tool: 'x', success: true },
        { type: 'finish', full_content: '' },
      ]),
    })
    await agent.sendMessage('tools only')
    await settled(agent)
    expect(agent.messages.at(-1)).toMatchObject({
      role: 'assistant',
      content: 'Done.',
      meta: { toolsExecuted: [{ tool: 'x', success: true }] },
    })
    await nextReply(302, { script: 'question' })
    await agent.sendMessage('ask me')
    await settled(agent)
    expect(agent.messages.at(-1)).toMatchObject({ role: 'user', content: 'ask me' })
    expect(agent.pendingQuestion?.prompt).toBe('Which inbox?')
  })
})

describe('tool results and opened entities', () => {
  const toolRows: Array<[string, Event, (agent: Store) => void]> = [
    [
      'a contact search links its first five contacts',
      { tool: 'searchContacts', result: { contacts: [1, 2, 3, 4, 5, 6].map((id) => ({ id, display_name: `C${id}` })) } },
      (agent) => expect(agent.contextMentions.map((m) => m.id)).toEqual([1, 2, 3, 4, 5]),
    ],
    [
      'an entity search links contacts and tasks, a department search departments, never twice and never hostile ids',
      {
        tool: 'searchEntities',
        result: {
          contacts: [
            { id: 1, display_name: 'A' },
            { id: 1, display_name: 'A again' },
            { id: '../1', display_name: 'x' },
          ],
          tasks: [{ id: 9, name: 'T' }],
        },
      },
      (agent) =>
        expect(agent.contextMentions).toEqual([
          { type: 'contact', id: 1, display: 'A' },
          { type: 'task', id: 9, display: 'T' },
        ]),
    ],
    [
      'a created task is linked, opened and becomes the last opened entity',
      { tool: 'createTask', result: { entity_link: { id: 77, name: 'Call Ada' } } },
      (agent) => {
        expect(useTabsStore().activeTab).toMatchObject({
          type: 'task',
          resource_id: '77',
          data: { name: 'Call Ada', displayName: 'Call Ada' },
        })
        expect(agent.contextMentions).toEqual([{ type: 'task', id: 77, display: 'Call Ada' }])
      },
    ],
    [
      'the browser session opens its own tab, not a preview, and the contact tab flashes',
      {
        tool: 'browseWeb',
        ui: {
          refresh: [
            { type: 'browser_session', id: 'bs-9', action: 'open_tab' },
            { type: 'contact', id: '42', action: 'refresh' },
            { type: 'contact', id: '42/../1' },
          ],
        },
      },
      () => {
        const tabs = useTabsStore()
        expect(tabs.getTab('browser_session', 'bs-9')).toMatchObject({
          is_preview: false,
          data: { name: 'Agent Browser', session: { id: 'bs-9' } },
        })
        expect(tabs.getTab('contact', '42')).toMatchObject({ needsRefresh: true, halo: { color: 'green' } })
        expect(tabs.tabs.map((t) => t.resource_id)).not.toContain('42/../1')
      },
    ],
    [
      'an agent resolution reaches the conflict on show',
      {
        tool: 'resolveMergeConflict',
        result: { action: 'update_conflict_resolution', conflict_id: 'mc-1', field: 'email', choice: 'use_source' },
      },
      () => expect(useMergeConflictsStore().resolutions).toEqual({ email: 'use_source' }),
    ],
    [
      'an agent resolution of another conflict changes nothing',
      {
        tool: 'resolveMergeConflict',
        result: { action: 'update_conflict_resolution', conflict_id: 'mc-2', field: 'email', choice: 'use_source' },
      },
      () => expect(useMergeConflictsStore().resolutions).toEqual({}),
    ],
    [
      'a resolution with a made-up choice is dropped',
      {
        tool: 'resolveMergeConflict',
        result: { action: 'update_conflict_resolution', conflict_id: 'mc-1', field: 'email', choice: 'delete_all' },
      },
      () => expect(useMergeConflictsStore().resolutions).toEqual({}),
    ],
    [
      'reverting a task closes its file tabs',
      { tool: 'revertTaskToDraft', result: { success: true, task: { id: 77 } } },
      () => expect(useTabsStore().getTab('task_file', 'f1')).toBeNull(),
    ],
  ]

  it.each(toolRows)('%s', async (_name, result, check) => {
    const agent = await openChat(302)
    const tabs = useTabsStore()
    tabs.openTab('contact', '42', { name: 'Ada' })
    tabs.openTab('task_file', 'f1', { taskId: 77 })
    await useMergeConflictsStore().fetchMergeConflict('mc-1')
    vi.spyOn(console, 'log').mockImplementation(() => {})
    await nextReply(302, { steps: steps([{ type: 'tool_result', success: true, iteration: 1, ...result }, { type: 'finish' }]) })
    await agent.sendMessage('go')
    await settled(agent)
    check(agent)
  })

  const entityRows: Array<
    [string, unknown, unknown, Record<string, unknown>, { type: string; id: string; data?: Record<string, unknown> } | null, string | null]
  > = [
    [
      'a contact with data',
      'contact',
      42,
      { name: 'Ada Lovelace', company: 'Analytical Ltd' },
      { type: 'contact', id: '42', data: { company: 'Analytical Ltd' } },
      null,
    ],
    [
      'an agent team, recorded as agent_team',
      'agent_teams_item',
      5,
      { name: 'Crew' },
      { type: 'agent_team', id: '5', data: { name: 'Crew' } },
      null,
    ],
    [
      'an invoice keeps only its id and name',
      'invoice',
      7,
      { name: 'INV-007', html: '<b>x</b>' },
      { type: 'invoice', id: '7', data: { id: 7, name: 'INV-007' } },
      null,
    ],
    [
      'settings at a known section',
      'settings',
      'settings',
      { initialSection: 'billing', name_key: 'settings.title' },
      { type: 'settings', id: 'settings', data: { initialSection: 'billing' } },
      null,
    ],
    [
      'settings at a made-up section',
      'settings',
      'settings',
      { initialSection: '../admin', name_key: 'x y' },
      { type: 'settings', id: 'settings', data: { initialSection: null, name_key: 'settings.title' } },
      null,
    ],
    ['a merge conflict', 'merge_conflict', 'mc-1', {}, { type: 'merge_conflict', id: 'mc-1' }, null],
    ['a path as the id', 'contact', '../user', {}, null, 'Invalid open_entity action:'],
    ['a query in the id', 'contact', '5?x=1', {}, null, 'Invalid open_entity action:'],
    ['markup as the type', '<script>', 1, {}, null, 'Invalid open_entity action:'],
    ['an object as the id', 'deal', { toString: 'x' }, {}, null, 'Invalid open_entity action:'],
    ['no id', 'deal', undefined, {}, null, 'Invalid open_entity action:'],
    ['an unknown type', 'spaceship', 1, {}, null, 'Unknown entity type:'],
    ['the prototype as the type', '__proto__', 1, {}, null, 'Invalid open_entity action:'],
  ]

  it.each(entityRows)('open_entity: %s', async (_name, type, id, data, tab, warning) => {
    const agent = await openChat(302)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const before = useTabsStore().tabs.length
    await nextReply(302, {
      steps: steps([
        {
          type: 'tool_result',
          tool: 'open',
          success: true,
          result: { action: 'open_entity', entity_type: type, entity_id: id, entity_data: data },
        },
        { type: 'finish' },
      ]),
    })
    await agent.sendMessage('open it')
    await settled(agent)
    const tabs = useTabsStore()
    if (tab) {
      expect(tabs.getTab(tab.type, tab.id)).toMatchObject(tab.data ? { data: expect.objectContaining(tab.data) } : {})
      expect(tabs.activeTab).toMatchObject({ type: tab.type, resource_id: tab.id })
    } else {
      expect(tabs.tabs.length).toBe(before)
      expect(agent.contextMentions).toEqual([])
      expect(warn.mock.calls.map((c) => c[0])).toContain(warning)
    }
  })

  it('a list opened mid-reply takes the data without taking the focus', async () => {
    const agent = await openChat(302)
    const tabs = useTabsStore()
    tabs.openTab('native_contacts', 'list', { name: 'Contacts' })
    tabs.openTab('deal', '3', { name: 'Deal' })
    await nextReply(302, {
      steps: steps([
        {
          type: 'tool_result',
          tool: 'filter',
          success: true,
          result: { action: 'open_entity', entity_type: 'contacts', entity_id: 'list', entity_data: { filter: 'vip' } },
        },
        { type: 'content', content: 'Filtered.' },
        { type: 'finish' },
      ]),
    })
    await agent.sendMessage('vip only')
    await settled(agent)
    expect(tabs.getTab('native_contacts', 'list')?.data).toMatchObject({ name: 'Contacts', filter: 'vip' })
    expect(tabs.activeTab).toMatchObject({ type: 'deal', resource_id: '3' })
  })

  it('the contact lookup opens contact 42 and activates it when the reply ends; the next post carries the links', async () => {
    const agent = await openChat(302)
    const tabs = useTabsStore()
    await nextReply(302, { script: 'contact-lookup' })
    await agent.sendMessage('find Ada')
    tabs.openTab('deal', '3', { name: 'Deal' })
    await settled(agent)
    expect(tabs.activeTab).toMatchObject({ type: 'contact', resource_id: '42' })
    expect(agent.messages.at(-1)?.meta).toMatchObject({
      entityLinks: expect.arrayContaining([expect.objectContaining({ type: 'contact', id: 42, display: 'Analytical Ltd' })]),
    })
    await agent.sendMessage('and now?')
    await settled(agent)
    const last = (await posts(302)).at(-1)!
    expect(last.mentions).toContainEqual({ type: 'contact', id: 42, display: 'Analytical Ltd' })
    // only mentions typed with a message open tabs: the carried ones did not reopen anything
    expect(tabs.tabs.filter((t) => t.type === 'contact').map((t) => t.resource_id)).toEqual(['42'])
  })
})

describe('sends and their replies', () => {
  it('posts the message with its context and the catalogue version, and titles a new chat', async () => {
    const agent = await openChat(null)
    agent.setRouterCatalog({ version: 4, entries: [] })
    useTabsStore().openTab('contact', '42', { name: 'Ada', company: 'Analytical Ltd' })
    const long = 'x'.repeat(60)
    await agent.createAgent({ skipGreeting: true })
    const chat = agent.currentAgentId!
    await agent.sendMessage(long)
    await settled(agent)
    const [body] = await posts(chat)
    expect(body).toMatchObject({
      content: long,
      mode: 'agent',
      catalog_version: 4,
      active_entity: { type: 'contact', id: '42', display: 'Analytical Ltd' },
    })
    expect(String(body.client_id)).toMatch(/^temp-\d+-[0-9a-z]{1,6}$/)
    expect(body.open_tabs).toEqual([{ type: 'contact', id: '42', display: 'Analytical Ltd', active: true }])
    expect(agent.currentAgent?.title).toBe(`${'x'.repeat(50)}...`)
  })

  it('two messages typed during a reply are posted back to back and each ends as its own reply', async () => {
    const agent = await openChat(302)
    await nextReply(302, {
      steps: [
        { after_ms: 0, event: { type: 'content', content: 'first ' } },
        { after_ms: 800, event: { type: 'finish' } },
      ],
    })
    await nextReply(302, { steps: steps([{ type: 'content', content: 'reply A' }, { type: 'finish' }], 150) })
    await nextReply(302, { steps: steps([{ type: 'content', content: 'reply B' }, { type: 'finish' }]) })
    await agent.sendMessage('go')
    await agent.sendMessage('A')
    await agent.sendMessage('B')
    expect(agent.messages.filter((m) => m.pending).map((m) => m.content)).toEqual(['A', 'B'])
    expect(agent.queueCount).toBe(2)
    await sleep(300)
    expect((await posts(302)).map((b) => b.content)).toEqual(['go'])
    await settled(agent)
    // B went out right after A was accepted, while A's reply was still to come
    const log = await requestsTo(sim, '/api/agents/302/messages')
    expect(log.map((r) => (r.body as { content: string }).content)).toEqual(['go', 'A', 'B'])
    expect(
      agent.messages
        .filter((m) => m.role === 'assistant')
        .slice(-3)
        .map((m) => m.content),
    ).toEqual(['first ', 'reply A', 'reply B'])
    expect(agent.messages.some((m) => m.pending)).toBe(false)
    expect(chips()).toEqual([])
  })

  it('a first message without a chat creates one whose greeting and reply both appear, the marker never', async () => {
    const agent = await openChat(null)
    const seenChips: string[] = []
    useAgentNotificationsStore().$subscribe((_m, state) => seenChips.push(...state.notifications.map((n) => n.display_text)))
    await agent.sendMessage('Hello there')
    await settled(agent)
    // the message shows at once; the greeting's reply and then its own follow
    expect(agent.messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Hello there'],
      ['assistant', 'Hi! How can I help?'],
      ['assistant', expect.stringContaining('simulated agent')],
    ])
    expect(seenChips).not.toContain('__session_start__')
    expect(seenChips).toContain('Hello there')
    expect(chips()).toEqual([])
  })

  it('a queued message keeps its files and posts them as multipart', async () => {
    const agent = await openChat(302)
    await nextReply(302, {
      steps: [
        { after_ms: 0, event: { type: 'content', content: 'wait' } },
        { after_ms: 400, event: { type: 'finish' } },
      ],
    })
    await agent.sendMessage('go')
    const file = new File(['alpha'], 'a.txt', { type: 'text/plain' })
    await agent.sendMessage('with a file', [], [file])
    expect(agent.messages.find((m) => m.pending)?.content).toBe('with a file\n\n📎 Attached: a.txt')
    await settled(agent)
    const [, body] = await posts(302)
    expect(body).toMatchObject({ fields: { content: 'with a file' }, files: [{ field: 'files[0]', filename: 'a.txt' }] })
    expect(body.fields).not.toHaveProperty('catalog_version')
  })

  it('a chat the server forgot is replaced once, with one resend; a second 404 says the session expired', async () => {
    const agent = await openChat(301)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/agents/301/forget', {})
    await sim.control('DELETE', '/control/requests')
    await agent.sendMessage('retry me')
    await settled(agent)
    const log = (
      (await sim.control('GET', '/control/requests')) as {
        requests: Array<{ method: string; path: string; status: number; body: Record<string, unknown> }>
      }
    ).requests
      .filter((r) => r.method === 'POST' && r.path.startsWith('/api/agents'))
      .map((r) => [r.path.replace(/\/\d{4,}\//, '/<new>/'), r.status, r.body?.content ?? r.body?.mode])
    expect(log).toEqual([
      ['/api/agents/301/messages', 404, 'retry me'],
      ['/api/agents', 200, 'agent'],
      ['/api/agents/<new>/messages', 200, '__session_start__'],
      ['/api/agents/<new>/messages', 200, 'retry me'],
    ])
    expect(agent.currentAgentId).not.toBe(301)
    expect(agent.error).toBeNull()

    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/*/messages', status: 404 })
    await agent.sendMessage('again')
    await settled(agent)
    expect(agent.error).toBe('Chat session expired. A new session has been created — please try again.')
    expect(agent.streamStatus).toBe('error')
  })

  it('402: the credit notice at once, the top-up dialog at 1.5 s and not before 1.2 s, nothing left streaming', async () => {
    const agent = await openChat(302)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/agents/302/messages',
      status: 402,
      body: { message: 'x' },
      count: 1,
    })
    const tenant = useTenantStore()
    const started = Date.now()
    let openedAt = 0
    tenant.$subscribe(() => {
      if (tenant.showRechargeModal && !openedAt) openedAt = Date.now()
    })
    await agent.sendMessage('costly')
    expect(agent.messages.at(-1)).toMatchObject({ role: 'assistant', content: enUS.agent.chat.creditDepleted })
    expect([agent.streamStatus, agent.agenticState.status, agent.isStreaming]).toEqual(['error', null, false])
    expect(chips()).toEqual([])
    await vi.waitFor(() => expect(openedAt).toBeGreaterThan(0))
    expect(openedAt - started).toBeGreaterThanOrEqual(1200)
    expect(openedAt - started).toBeLessThan(2500)
  })

  it('a failed post shows the server’s message and runs the queue', async () => {
    const agent = await openChat(302)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/agents/302/messages',
      status: 500,
      body: { error: { message: 'Boom' } },
      count: 1,
    })
    await agent.sendMessage('fails')
    expect([agent.error, agent.streamStatus, agent.agenticState.status]).toEqual(['Boom', 'error', 'error'])
    agent.clearError()
    expect(agent.streamStatus).toBe('idle')
  })

  it('confirmation cards: answered once, voided by a newer card, their id echoed; always-allow for admins only', async () => {
    const agent = await openChat(302)
    await nextReply(302, {
      steps: steps([
        { type: 'pending_action', id: 'pa-7', action: 'send_email', tool: 'sendEmail' },
        { type: 'finish', full_content: '' },
      ]),
    })
    await agent.sendMessage('email')
    await settled(agent)
    const card = agent.pendingAction
    await nextReply(302, {
      steps: steps([
        { type: 'pending_action', id: 'pa-8', action: 'delete_all', tool: 'deleteContact' },
        { type: 'finish', full_content: '' },
      ]),
    })
    await agent.sendMessage('and then')
    await settled(agent)
    await agent.acceptPendingAction(card)
    expect(agent.pendingAction?.id).toBe('pa-8')
    await agent.acceptAndAlwaysAllow(agent.pendingAction)
    await agent.acceptPendingAction()
    await settled(agent)
    const answers = (await posts(302)).filter((b) => b.pending_action_response)
    expect(answers).toEqual([
      {
        content: 'Go ahead',
        mode: 'agent',
        pending_action_response: 'accept',
        pending_action_id: 'pa-8',
        client_id: expect.stringMatching(/^temp-/),
      },
    ])
    expect(await requestsTo(sim, '/api/agent-tool-permissions/mode')).toEqual([
      expect.objectContaining({ body: { tool: 'deleteContact', mode: 'always' }, status: 200 }),
    ])
  })

  it('a blocked tool enabled by a non-administrator for always is refused by the server, and nothing is resent', async () => {
    const sam = acme.users.find((u) => u.email === 'sam@acme.test')!
    await signInTo(sim, acme, sam)
    await connect()
    const agent = useAgentStore()
    const chat = 1000 + 8 * 20 + 1
    await agent.selectAgent(chat)
    await heard(`private-agent.${chat}`)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await nextReply(chat, { script: 'blocked-tool' })
    await agent.sendMessage('delete Ada')
    await settled(agent)
    expect(agent.pendingEnable).toMatchObject({ tool: 'deleteContact', label: 'Delete contact', canEnable: true })
    await agent.enableBlockedTool('always')
    expect(agent.error).toBe('Only an administrator can always allow a tool.')
    expect(await posts(chat)).toHaveLength(1)
  })
})

describe('the watchdog', () => {
  it('ends a silent reply at 90 s, never one whose events keep coming, and not while a card waits', async () => {
    const agent = await openChat(302)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true })
    try {
      await nextReply(302, { script: 'silence' })
      await agent.sendMessage('anyone?')
      await vi.advanceTimersByTimeAsync(WATCHDOG_MS - 1000)
      expect(agent.streamStatus).toBe('streaming')
      await vi.advanceTimersByTimeAsync(1000)
      expect(agent.messages.at(-1)).toMatchObject({ _maintenance: true })
      expect([agent.streamStatus, agent.outstandingSends, chips()]).toEqual(['idle', [], []])

      // The simulator shares this clock: its reply sends a fragment every 60 s
      // for 200 s. Steps under 30 s keep the realtime client's pings answered.
      const advance = async (ms: number) => {
        for (let left = ms; left > 0; left -= 20_000) {
          await vi.advanceTimersByTimeAsync(Math.min(left, 20_000))
          await new Promise((r) => setImmediate(r))
        }
      }
      await nextReply(302, { script: 'slow-trickle' })
      const before = agent.messages.length
      await agent.sendMessage('slow one')
      await vi.waitFor(() => expect(agent.streamingContent).toBe('Still '))
      await advance(240_000)
      await settled(agent)
      expect(agent.messages.slice(before).map((m) => m.content)).toEqual(['slow one', 'Still working on it.'])

      await nextReply(302, { steps: steps([{ type: 'pending_action', action: 'send_email', tool: 'sendEmail' }]) })
      await agent.sendMessage('wait for me')
      await vi.waitFor(() => expect(agent.pendingAction).not.toBeNull())
      await advance(WATCHDOG_MS + 20_000)
      expect(agent.messages.at(-1)).toMatchObject({ role: 'user', content: 'wait for me' })
      expect(agent.streamStatus).toBe('streaming')
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('chat sync and selection', () => {
  it('follows the other devices: new chats, sent messages, replies, deletion of the selected chat', async () => {
    const agent = await openChat(301)
    await agent.fetchAgents()
    const push = (data: Record<string, unknown>) =>
      sim.control('POST', '/control/events', { channel: `private-tenant.acme_db.user.${grace().id}`, event: '.agent.chat', data })
    await push({ type: 'chat_created', agent: { id: 400, title: 'From phone', status: 'active' }, tab_id: null })
    await vi.waitFor(() => expect(agent.agents[0]).toMatchObject({ id: 400, title: 'From phone' }))
    expect(agent.activeAgents[0].id).toBe(400)

    await nextReply(301, { script: 'silence' })
    await agent.sendMessage('mine')
    await vi.waitFor(() => expect(agent.messages.at(-1)).toMatchObject({ role: 'user', content: 'mine', attachments: [] }))
    expect(String(agent.messages.at(-1)!.id)).not.toMatch(/^temp-/)
    agent.resetStatus()
    agent.clearQueue()

    await push({ type: 'chat_deleted', agent_id: 301 })
    await vi.waitFor(() => expect(agent.currentAgentId).toBeNull())
    expect(agent.messages).toEqual([])
    await vi.waitFor(async () => expect(await channelsHeard()).toEqual([]))
  })

  it('a chat picked from a later page survives the short list; one the whole list lacks is dropped', async () => {
    const agent = await openChat(315)
    await agent.fetchAgents()
    expect(agent.agents.map((a) => a.id)).not.toContain(315)
    expect(agent.currentAgentId).toBe(315)

    const sam = acme.users.find((u) => u.email === 'sam@acme.test')!
    await signInTo(sim, acme, sam)
    const chat = 1000 + 8 * 20 + 2
    await agent.selectAgent(chat)
    await sim.control('POST', `/control/agents/${chat}/forget`, {})
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await agent.fetchAgents()
    expect(agent.currentAgentId).toBeNull()
    expect(warn.mock.calls.map((c) => c[0])).toContain('Current agent no longer exists on server, clearing stale selection:')
  })

  it('hears exactly the selected chat, and pages back through its history', async () => {
    const agent = await openChat(301)
    expect(agent.messages.some((m) => m.content === '__session_start__')).toBe(false)
    await agent.selectAgent(302)
    await agent.selectAgent(301)
    await vi.waitFor(async () => expect(await channelsHeard()).toEqual(['private-agent.301']))
    const first = agent.messages[0].id
    await agent.loadEarlierMessages()
    expect(agent.messages.length).toBe(65)
    expect(agent.messages.findIndex((m) => m.id === first)).toBe(35)
    expect(agent.hasMoreMessages).toBe(false)
  })

  it('a reply this page did not start reloads the chat when it ends', async () => {
    const agent = await openChat(302)
    await sim.control('POST', '/control/events', {
      channel: 'private-agent.302',
      event: '.agent.stream',
      data: { type: 'content', content: 'from elsewhere' },
    })
    await vi.waitFor(() => expect(agent.streamingContent).toBe('from elsewhere'))
    const loads = (await requestsTo(sim, '/api/agents/302')).length
    await sim.control('POST', '/control/events', {
      channel: 'private-agent.302',
      event: '.agent.stream',
      data: { type: 'finish', full_content: 'from elsewhere' },
    })
    await vi.waitFor(async () => expect((await requestsTo(sim, '/api/agents/302')).length).toBe(loads + 1))
    expect(agent.streamingContent).toBe('')
  })

  it('one request per tab at a time, and none while a reply streams', async () => {
    const agent = await openChat(null)
    const [a, b] = await Promise.all([agent.getOrCreateForTab('tab-9'), agent.getOrCreateForTab('tab-9')])
    expect(a).toEqual(b)
    expect(await requestsTo(sim, '/api/agents/for-tab')).toHaveLength(1)
    expect(agent.tabAgents['tab-9']).toBe(a!.id)
    expect(agent.currentAgentId).toBe(a!.id)
    await nextReply(a!.id, { script: 'silence' })
    await agent.sendMessage('busy')
    expect(await agent.getOrCreateForTab('tab-10')).toBeNull()
    agent.clearQueue()
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/for-tab', status: 403, count: 1 })
    await vi.waitFor(async () => expect(await agent.getOrCreateForTab('tab-11')).toBeNull(), { interval: 500 })
  })

  it('a closed tab forgets its chat; a failed clean-up is only logged', async () => {
    const agent = await openChat(null)
    const chat = await agent.getOrCreateForTab('tab-3')
    expect(agent.currentAgentId).toBe(chat!.id)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/agents/cleanup-tab', status: 500, count: 1 })
    await agent.cleanupTab('tab-3')
    expect([agent.currentAgentId, agent.tabAgents]).toEqual([null, {}])
    expect(warn.mock.calls.map((c) => c[0])).toContain('Failed to cleanup tab agent:')
    expect(agent.error).toBeNull()
  })
})

describe('progress chips', () => {
  it('age out on load, and a done chip goes 4 s after its last change to done', async () => {
    await signInTo(sim, acme, grace())
    const scope = { workspace: 'acme.test', user: String(grace().id) }
    const ago = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString()
    const chip = (id: string, status: string, minutes: number) => ({
      id,
      agentId: 301,
      status,
      icon: '',
      color: '',
      display_text: id,
      detail: null,
      created_at: ago(minutes),
      updated_at: ago(minutes),
    })
    localStorage.setItem(
      'vask_agent_notifications',
      JSON.stringify({
        scope,
        value: [
          chip('old-done', 'done', 11),
          chip('working', 'working', 4),
          chip('old-working', 'working', 6),
          chip('failed', 'failed', 60),
        ],
      }),
    )
    const store = useAgentNotificationsStore()
    store.loadNotifications()
    expect(store.notifications.map((n) => n.id)).toEqual(['working', 'failed'])
    expect(JSON.parse(localStorage.getItem('vask_agent_notifications')!).value.map((n: { id: string }) => n.id)).toEqual([
      'working',
      'failed',
    ])
    expect(store.failedCount).toBe(1)

    vi.useFakeTimers()
    try {
      store.updateStatus('working', 'done')
      vi.advanceTimersByTime(3000)
      store.updateStatus('working', 'done')
      vi.advanceTimersByTime(3999)
      expect(store.notifications.map((n) => n.id)).toContain('working')
      vi.advanceTimersByTime(1)
      expect(store.notifications.map((n) => n.id)).toEqual(['failed'])
    } finally {
      vi.useRealTimers()
    }
  })

  it('the chat selection and chips of one workspace never come back in another', async () => {
    const [acmeSide, globex] = sim.workspaces
    await openChat(301)
    useAgentNotificationsStore().addNotification({ id: 'n-1', agentId: 301, display_text: 'secret plans' })
    expect(JSON.parse(localStorage.getItem('agent')!)).toMatchObject({ scope: { workspace: 'acme.test' }, value: { currentAgentId: 301 } })

    // a switch of workspace: a fresh page signed in to the other one
    const { freshPinia } = await import('../../../core/testing/pinia')
    const { runSessionEndHooks } = await import('../../../core/session/lifecycle')
    // The old page's timers go with it. Left running, the tenant store's channel
    // subscription, due a moment after a sign-in, calls into the old page's
    // stores and makes them the active ones again, midway through the next sign-in.
    const freshPage = () => {
      runSessionEndHooks()
      freshPinia()
    }
    freshPage()
    const gunnar = globex.users[0]
    await signInTo(sim, globex, gunnar)
    const other = useAgentStore()
    other.restorePersisted()
    useAgentNotificationsStore().loadNotifications()
    expect(other.currentAgentId).toBeNull()
    expect(useAgentNotificationsStore().notifications).toEqual([])
    expect(localStorage.getItem('agent')).toBeNull()
    expect(localStorage.getItem('vask_agent_notifications')).toBeNull()

    // and back: nothing of the other workspace is left over either
    other.setMode('plan')
    freshPage()
    await signInTo(sim, acmeSide, grace())
    const back = useAgentStore()
    back.restorePersisted()
    expect([back.currentAgentId, back.mode]).toEqual([null, 'agent'])
  })
})
