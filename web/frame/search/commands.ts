// The command palette's commands: one registry of records, each gated by a
// permission key or a directory of the workspace, run with the frame's
// context.
import type { Tab } from '../stores/tabs'

export interface AgentChat {
  createAgent?(options?: { skipGreeting?: boolean }): Promise<unknown>
  sendMessage?(text: string): Promise<unknown>
}

export interface CommandContext {
  tabsStore: {
    openTab(type: string, resourceId: unknown, data?: Record<string, unknown> | null): Tab | null
    tabs: Tab[]
    setActiveTab(id: string | number): void
  }
  TAB_TYPES: Record<string, string>
  theme: { set(name: string): void }
  agentStore: AgentChat | null
  updatePreferences(changes: Record<string, unknown>): Promise<unknown> | void
  openBarColorPicker(): void
  openPrimaryTextColorPicker(): void
  openSearchPanel(): void
  /** True in the compact layout, where themes are saved apart and layouts are not offered. */
  compact: boolean
  post(path: string, body: unknown): Promise<{ data?: unknown }>
}

export interface CommandRecord {
  id: string
  titleKey: string
  subtitleKey?: string | null
  icon: string
  shortcut?: string | null
  category?: string
  requiredComponentAccess?: string
  requiredDirectory?: string
  extensionId?: string
  execute(ctx: CommandContext): unknown
}

const raise = (name: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(name, detail === undefined ? undefined : { detail }))

async function askAgent(ctx: CommandContext, text: string): Promise<void> {
  raise('open-chat-panel')
  if (!ctx.agentStore?.sendMessage) return
  await ctx.agentStore.createAgent?.({ skipGreeting: true })
  await ctx.agentStore.sendMessage(text)
}

function theme(id: string, titleKey: string, name: string): CommandRecord {
  return {
    id,
    titleKey,
    icon: 'mdi-palette-outline',
    category: 'system',
    execute: (ctx) => {
      ctx.theme.set(name)
      return ctx.updatePreferences(ctx.compact ? { theme_mobile: name } : { theme: name })
    },
  }
}

function layout(id: string, titleKey: string, name: string): CommandRecord {
  return {
    id,
    titleKey,
    subtitleKey: titleKey.replace(/\.title$/, '.subtitle'),
    icon: 'mdi-view-dashboard-outline',
    category: 'layout',
    execute: () => raise('set-layout', { layout: name }),
  }
}

function wrenvoList(id: string, titleKey: string, tabType: string, entity: string): CommandRecord {
  return {
    id,
    titleKey,
    subtitleKey: 'ext_wrenvo.title',
    icon: 'mdi-car-wrench',
    category: 'wrenvo',
    requiredDirectory: 'wrenvo',
    extensionId: 'ext_wrenvo',
    execute: (ctx) => ctx.tabsStore.openTab(tabType, 'list', { name_key: titleKey, entity }),
  }
}

const idOf = (data: unknown): string | null => {
  const record = (data as { data?: unknown })?.data ?? data
  const id = (record as { id?: unknown })?.id
  return typeof id === 'string' || typeof id === 'number' ? String(id) : null
}

export const BUILT_IN_COMMANDS: CommandRecord[] = [
  {
    id: 'add-contact',
    titleKey: 'commands.addContact',
    icon: 'mdi-account-plus-outline',
    category: 'actions',
    requiredComponentAccess: 'component.contact',
    execute: (ctx) => askAgent(ctx, 'I want to create a new contact. Please guide me through providing the information you need.'),
  },
  {
    id: 'settings',
    titleKey: 'commands.settings',
    icon: 'mdi-cog-outline',
    category: 'system',
    requiredComponentAccess: 'component.settings',
    execute: (ctx) => ctx.tabsStore.openTab('settings', 'settings', { name: 'Settings' }),
  },
  {
    id: 'inboxSettings',
    titleKey: 'commands.inboxSettings',
    icon: 'mdi-email-edit-outline',
    category: 'system',
    requiredComponentAccess: 'component.settings',
    execute: (ctx) => ctx.tabsStore.openTab('inbox_settings', 'inbox_settings', { name_key: 'commands.inboxSettings' }),
  },
  {
    id: 'customiseDashboard',
    titleKey: 'commands.customiseDashboard',
    icon: 'mdi-view-grid-plus-outline',
    category: 'system',
    execute: (ctx) => ctx.tabsStore.openTab('dashboard_customize', 'dashboard'),
  },
  {
    id: 'help',
    titleKey: 'commands.help',
    icon: 'mdi-help-circle-outline',
    category: 'system',
    execute: (ctx) => ctx.tabsStore.openTab('help', 'help'),
  },
  {
    id: 'fullscreen',
    titleKey: 'commands.fullscreen',
    icon: 'mdi-fullscreen',
    category: 'system',
    execute: () => raise('toggle-fullscreen'),
  },
  theme('light-mode', 'commands.lightMode', 'light'),
  theme('dark-mode', 'commands.darkMode', 'dark'),
  theme('terminal-theme', 'commands.terminalTheme', 'terminal'),
  theme('midnight-theme', 'commands.midnightTheme', 'midnight'),
  theme('sunset-theme', 'commands.sunsetTheme', 'sunset'),
  theme('ocean-theme', 'commands.oceanTheme', 'ocean'),
  {
    id: 'bar-color',
    titleKey: 'commands.barColor',
    icon: 'mdi-format-color-fill',
    category: 'system',
    execute: (ctx) => ctx.openBarColorPicker(),
  },
  {
    id: 'primary-text-color',
    titleKey: 'commands.primaryTextColor',
    icon: 'mdi-format-color-text',
    category: 'system',
    execute: (ctx) => ctx.openPrimaryTextColorPicker(),
  },
  {
    id: 'template-contact',
    titleKey: 'commands.templateContact',
    icon: 'mdi-card-account-details-outline',
    category: 'templates',
    requiredComponentAccess: 'component.contact',
    execute: (ctx) => ctx.tabsStore.openTab('template', 'contact', { name: 'Contact Template', type: 'contact' }),
  },
  {
    id: 'template-task',
    titleKey: 'commands.templateTask',
    icon: 'mdi-clipboard-text-outline',
    category: 'templates',
    requiredComponentAccess: 'component.task',
    execute: (ctx) => ctx.tabsStore.openTab('template', 'task', { name: 'Task Template', type: 'task' }),
  },
  layout('layout-default', 'commands.layoutDefault.title', 'default'),
  layout('layout-native', 'commands.layoutNative.title', 'native'),
  layout('layout-split', 'commands.layoutSplit.title', 'split'),
  layout('layout-explorer', 'commands.layoutExplorer.title', 'explorer'),
  layout('layout-browse', 'commands.layoutBrowse.title', 'browse'),
  layout('layout-app', 'commands.layoutApp.title', 'app'),
  {
    id: 'lock-screen',
    titleKey: 'commands.lockScreen',
    icon: 'mdi-lock-outline',
    shortcut: '⌘L',
    category: 'system',
    execute: () => raise('lock-screen'),
  },
  {
    id: 'upload-file',
    titleKey: 'commands.uploadFile',
    icon: 'mdi-upload',
    category: 'files',
    requiredDirectory: 'files',
    requiredComponentAccess: 'component.file',
    execute: (ctx) => ctx.tabsStore.openTab('file_dropper', 'upload'),
  },
  {
    id: 'create-folder',
    titleKey: 'commands.createFolder',
    icon: 'mdi-folder-plus-outline',
    category: 'files',
    requiredDirectory: 'files',
    requiredComponentAccess: 'component.file',
    execute: (ctx) => ctx.tabsStore.openTab('file_dropper', 'new-folder'),
  },
  {
    id: 'create-document',
    titleKey: 'commands.createDocument',
    icon: 'mdi-file-document-plus-outline',
    category: 'documents',
    requiredDirectory: 'documents',
    requiredComponentAccess: 'component.document',
    execute: (ctx) => ctx.tabsStore.openTab('document', 'new'),
  },
  {
    id: 'create-document-folder',
    titleKey: 'commands.createDocumentFolder',
    icon: 'mdi-folder-plus',
    category: 'documents',
    requiredDirectory: 'documents',
    requiredComponentAccess: 'component.document',
    execute: (ctx) => ctx.tabsStore.openTab('document_index', 'new-folder'),
  },
  {
    id: 'open-calendar',
    titleKey: 'ext_calendars.openCalendar',
    icon: 'mdi-calendar',
    shortcut: '⇧⌘C',
    category: 'calendars',
    requiredDirectory: 'calendars',
    execute: (ctx) => {
      const open = ctx.tabsStore.tabs.find((t) => t.type === 'calendar')
      if (open) ctx.tabsStore.setActiveTab(open.id)
      else ctx.tabsStore.openTab('calendar', 'calendar', { name_key: 'frame.calendar' })
    },
  },
  {
    id: 'new-calendar-event',
    titleKey: 'ext_calendars.newEvent',
    icon: 'mdi-calendar-plus',
    category: 'calendars',
    requiredDirectory: 'calendars',
    execute: (ctx) => ctx.tabsStore.openTab('calendar', 'calendar', { name_key: 'frame.calendar', openNewEvent: true }),
  },
  {
    id: 'connect-google-calendar',
    titleKey: 'ext_calendars.connectGoogle',
    icon: 'mdi-google',
    category: 'calendars',
    requiredDirectory: 'calendars',
    execute: (ctx) => askAgent(ctx, 'Connect my Google Calendar'),
  },
  {
    id: 'connect-outlook-calendar',
    titleKey: 'ext_calendars.connectOutlook',
    icon: 'mdi-microsoft-outlook',
    category: 'calendars',
    requiredDirectory: 'calendars',
    execute: (ctx) => askAgent(ctx, 'Connect my Outlook Calendar'),
  },
  {
    id: 'wrenvo-create-job',
    titleKey: 'ext_wrenvo.jobs.newJob',
    icon: 'mdi-car-wrench',
    category: 'wrenvo',
    requiredDirectory: 'wrenvo',
    extensionId: 'ext_wrenvo',
    execute: (ctx) =>
      ctx.tabsStore.openTab('native_wrenvo_jobs', 'list', { name_key: 'ext_wrenvo.jobs.title', entity: 'jobs', openCreate: true }),
  },
  {
    id: 'wrenvo-create-job-request',
    titleKey: 'ext_wrenvo.jobRequests.newRequest',
    icon: 'mdi-clipboard-plus-outline',
    category: 'wrenvo',
    requiredDirectory: 'wrenvo',
    extensionId: 'ext_wrenvo',
    execute: async (ctx) => {
      const answer = await ctx.post('/wrenvo-job-requests', {})
      const id = idOf(answer.data)
      if (id) ctx.tabsStore.openTab('wrenvo_job_request_item', id, { id })
    },
  },
  wrenvoList('wrenvo-jobs', 'ext_wrenvo.jobs.title', 'native_wrenvo_jobs', 'jobs'),
  wrenvoList('wrenvo-job-requests', 'ext_wrenvo.jobRequests.title', 'native_wrenvo_job_requests', 'job_requests'),
  wrenvoList('wrenvo-schedule', 'ext_wrenvo.schedule.title', 'native_wrenvo_schedule', 'schedule'),
  wrenvoList('wrenvo-vehicles', 'ext_wrenvo.vehicles.title', 'native_wrenvo_vehicles', 'vehicles'),
  wrenvoList('wrenvo-parts', 'ext_wrenvo.parts.title', 'native_wrenvo_parts', 'parts'),
  wrenvoList('wrenvo-tyre-stock', 'ext_wrenvo.tyreStock.title', 'native_wrenvo_tyre_stock', 'tyre_stock'),
  wrenvoList('wrenvo-supplier-orders', 'ext_wrenvo.stockOrders.title', 'native_wrenvo_stock_orders', 'stock_orders'),
  wrenvoList('wrenvo-auto-services', 'ext_wrenvo.autoServices.title', 'native_wrenvo_auto_services', 'auto_services'),
]

export class CommandRegistry {
  private readonly commands = new Map<string, CommandRecord>()

  constructor(records: CommandRecord[] = BUILT_IN_COMMANDS) {
    for (const record of records) this.register(record)
  }

  register(record: CommandRecord): boolean {
    if (!record?.id) {
      console.error('Command must have an id:', record)
      return false
    }
    if (typeof record.execute !== 'function') {
      console.error('Command must have an execute function:', record)
      return false
    }
    this.commands.set(record.id, { category: 'general', ...record })
    return true
  }

  all(): CommandRecord[] {
    return [...this.commands.values()]
  }

  /** The commands this user may run in this workspace and layout. */
  available(gates: { hasComponentAccess(key: string): boolean; hasDirectory(name: string): boolean; compact: boolean }): CommandRecord[] {
    return this.all().filter(
      (c) =>
        (!c.requiredDirectory || gates.hasDirectory(c.requiredDirectory)) &&
        (!c.requiredComponentAccess || gates.hasComponentAccess(c.requiredComponentAccess)) &&
        !(gates.compact && c.category === 'layout'),
    )
  }

  async execute(id: string, ctx: CommandContext): Promise<void> {
    const command = this.commands.get(id)
    if (!command) {
      console.error('Command not found:', id)
      return
    }
    try {
      await command.execute(ctx)
    } catch (error) {
      console.error('Command execution failed:', id, error instanceof Error ? error.message : String(error))
    }
  }
}

/** Commands whose title, subtitle or id holds the text, ignoring case. */
export function filterCommands(commands: CommandRecord[], text: string, translate: (key: string) => string): CommandRecord[] {
  const needle = text.trim().toLowerCase()
  if (!needle) return commands
  return commands.filter((c) =>
    [translate(c.titleKey), c.subtitleKey ? translate(c.subtitleKey) : '', c.id].some((field) => field.toLowerCase().includes(needle)),
  )
}

/** A shortcut hint as this system writes it: "⇧⌘C" on Apple's systems, "Ctrl+Shift+C" elsewhere. */
export function shortcutText(shortcut: string | null | undefined, apple: boolean): string {
  if (!shortcut) return ''
  if (apple) return shortcut
  const key = shortcut.replace(/[⌘⇧⌥]/g, '')
  const parts = [shortcut.includes('⌘') && 'Ctrl', shortcut.includes('⌥') && 'Alt', shortcut.includes('⇧') && 'Shift', key]
  return parts.filter(Boolean).join('+')
}
