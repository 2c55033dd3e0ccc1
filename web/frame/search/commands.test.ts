import { afterEach, describe, expect, it, vi } from 'vitest'
import { BUILT_IN_COMMANDS, CommandRegistry, filterCommands, shortcutText, type CommandContext } from './commands'

afterEach(() => vi.restoreAllMocks())

const keys = (list: { id: string }[]) => list.map((c) => c.id)

function gates({ access = [] as string[], directories = [] as string[], compact = false } = {}) {
  return { hasComponentAccess: (k: string) => access.includes(k), hasDirectory: (d: string) => directories.includes(d), compact }
}

function context(overrides: Partial<CommandContext> = {}): CommandContext & { opened: unknown[][] } {
  const opened: unknown[][] = []
  return {
    opened,
    tabsStore: { tabs: [], openTab: (...args: unknown[]) => (opened.push(args), null), setActiveTab: vi.fn() },
    TAB_TYPES: {},
    theme: { set: vi.fn() },
    agentStore: null,
    updatePreferences: vi.fn(),
    openBarColorPicker: vi.fn(),
    openPrimaryTextColorPicker: vi.fn(),
    openSearchPanel: vi.fn(),
    compact: false,
    post: vi.fn(async () => ({ data: { data: { id: 77 } } })),
    ...overrides,
  }
}

describe('which commands are offered', () => {
  const registry = new CommandRegistry()

  it('a user without the settings never sees the settings commands', () => {
    const ids = keys(registry.available(gates({ access: ['component.contact'] })))
    expect(ids).not.toContain('settings')
    expect(ids).not.toContain('inboxSettings')
    expect(ids).toContain('add-contact')
    expect(keys(registry.available(gates({ access: ['component.settings'] })))).toEqual(
      expect.arrayContaining(['settings', 'inboxSettings']),
    )
  })

  it('the workshop commands appear only while the workshop directory is in the structure', () => {
    expect(keys(registry.available(gates())).filter((id) => id.startsWith('wrenvo'))).toEqual([])
    expect(keys(registry.available(gates({ directories: ['wrenvo'] }))).filter((id) => id.startsWith('wrenvo'))).toHaveLength(10)
  })

  it('file commands need both the files directory and the file permission; layouts are not offered in the compact layout', () => {
    expect(keys(registry.available(gates({ directories: ['files'] })))).not.toContain('upload-file')
    expect(keys(registry.available(gates({ directories: ['files'], access: ['component.file'] })))).toContain('upload-file')
    expect(keys(registry.available(gates({ compact: true }))).some((id) => id.startsWith('layout-'))).toBe(false)
  })

  it('filters by title, subtitle or id, ignoring case', () => {
    const t = (key: string) =>
      ({ 'commands.settings': 'Settings', 'commands.inboxSettings': 'Inbox Settings', 'ext_wrenvo.title': 'Workshop' })[key] ?? key
    const all = registry.available(gates({ access: ['component.settings'], directories: ['wrenvo'] }))
    expect(keys(filterCommands(all, 'SET', t))).toEqual(['settings', 'inboxSettings', 'sunset-theme'])
    expect(filterCommands(all, 'workshop', t)).toHaveLength(8)
    expect(keys(filterCommands(all, 'lock-screen', t))).toEqual(['lock-screen'])
  })

  it('records without an id or an execute function are refused', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const own = new CommandRegistry([])
    expect(own.register({ titleKey: 'x', icon: 'x' } as never)).toBe(false)
    expect(own.register({ id: 'x', titleKey: 'x', icon: 'x' } as never)).toBe(false)
    expect(own.all()).toEqual([])
    expect(error.mock.calls.map((c) => c[0])).toEqual(['Command must have an id:', 'Command must have an execute function:'])
    expect(BUILT_IN_COMMANDS.every((c) => c.id && c.titleKey && c.icon)).toBe(true)
  })
})

describe('running a command', () => {
  it.each([
    ['settings', ['settings', 'settings', { name: 'Settings' }]],
    ['inboxSettings', ['inbox_settings', 'inbox_settings', { name_key: 'commands.inboxSettings' }]],
    ['template-task', ['template', 'task', { name: 'Task Template', type: 'task' }]],
    ['create-document-folder', ['document_index', 'new-folder']],
    ['new-calendar-event', ['calendar', 'calendar', { name_key: 'frame.calendar', openNewEvent: true }]],
    ['wrenvo-tyre-stock', ['native_wrenvo_tyre_stock', 'list', { name_key: 'ext_wrenvo.tyreStock.title', entity: 'tyre_stock' }]],
  ])('%s opens its tab', async (id, args) => {
    const ctx = context()
    await new CommandRegistry().execute(id, ctx)
    expect(ctx.opened).toEqual([args])
  })

  it('a theme is switched and saved, apart for the compact layout', async () => {
    for (const [compact, saved] of [
      [false, { theme: 'ocean' }],
      [true, { theme_mobile: 'ocean' }],
    ] as const) {
      const ctx = context({ compact })
      await new CommandRegistry().execute('ocean-theme', ctx)
      expect(ctx.theme.set).toHaveBeenCalledWith('ocean')
      expect(ctx.updatePreferences).toHaveBeenCalledWith(saved)
    }
  })

  it('layouts and the lock are page events', async () => {
    const heard: [string, unknown][] = []
    const listen = (name: string) => window.addEventListener(name, (e) => heard.push([name, (e as CustomEvent).detail]))
    listen('set-layout')
    listen('lock-screen')
    await new CommandRegistry().execute('layout-split', context())
    await new CommandRegistry().execute('lock-screen', context())
    expect(heard).toEqual([
      ['set-layout', { layout: 'split' }],
      ['lock-screen', null],
    ])
  })

  it('the open calendar is focused instead of a second one', async () => {
    const ctx = context()
    ctx.tabsStore.tabs.push({ id: 'tab-9', type: 'calendar' } as never)
    await new CommandRegistry().execute('open-calendar', ctx)
    expect(ctx.tabsStore.setActiveTab).toHaveBeenCalledWith('tab-9')
    expect(ctx.opened).toEqual([])
  })

  it('a new job request is created on the server and opened by its id', async () => {
    const ctx = context()
    await new CommandRegistry().execute('wrenvo-create-job-request', ctx)
    expect(ctx.post).toHaveBeenCalledWith('/wrenvo-job-requests', {})
    expect(ctx.opened).toEqual([['wrenvo_job_request_item', '77', { id: '77' }]])
  })

  it('the contact command hands the agent its request; a failure or unknown id is logged', async () => {
    const agentStore = { createAgent: vi.fn(async () => ({})), sendMessage: vi.fn(async () => {}) }
    await new CommandRegistry().execute('add-contact', context({ agentStore }))
    expect(agentStore.sendMessage).toHaveBeenCalledWith(
      'I want to create a new contact. Please guide me through providing the information you need.',
    )
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await new CommandRegistry().execute('wrenvo-create-job-request', context({ post: async () => Promise.reject(new Error('offline')) }))
    await new CommandRegistry().execute('nope', context())
    expect(error.mock.calls).toEqual([
      ['Command execution failed:', 'wrenvo-create-job-request', 'offline'],
      ['Command not found:', 'nope'],
    ])
  })
})

describe('shortcut hints', () => {
  it.each([
    ['⌘L', false, 'Ctrl+L'],
    ['⇧⌘C', false, 'Ctrl+Shift+C'],
    ['⇧⌘A', true, '⇧⌘A'],
    [null, false, ''],
  ])('%s on %s', (shortcut, apple, text) => {
    expect(shortcutText(shortcut, apple)).toBe(text)
  })
})
