// The dashboard's built-in widgets: id (also the type), permission key,
// columns and sort position. Credits and agents are always shown when
// permitted.
export interface BuiltinWidget {
  id: string
  permissionKey: string
  colSpan: number
  position: number
  system?: boolean
  extensionId?: string
}

export const BUILTIN_WIDGETS: readonly BuiltinWidget[] = [
  { id: 'credits', permissionKey: 'component.settings', colSpan: 3, position: 0, system: true },
  { id: 'agents', permissionKey: 'component.agents', colSpan: 3, position: 1, system: true },
  { id: 'inbox', permissionKey: 'component.inbox', colSpan: 6, position: 2 },
  { id: 'calendar_events', permissionKey: 'component.calendar', colSpan: 4, position: 3 },
  { id: 'contacts', permissionKey: 'component.contact', colSpan: 4, position: 4 },
  { id: 'group_accounts', permissionKey: 'component.group_account', colSpan: 4, position: 5 },
  { id: 'departments', permissionKey: 'component.contact', colSpan: 4, position: 6 },
  { id: 'invoices_owed', permissionKey: 'component.accounting', colSpan: 6, position: 7 },
  { id: 'bills_to_pay', permissionKey: 'component.accounting', colSpan: 6, position: 8 },
  { id: 'recent_payments', permissionKey: 'component.accounting', colSpan: 4, position: 9 },
  { id: 'profit_loss', permissionKey: 'component.accounting', colSpan: 4, position: 10 },
  { id: 'cash_flow', permissionKey: 'component.accounting', colSpan: 4, position: 11 },
  { id: 'tasks', permissionKey: 'component.task', colSpan: 8, position: 12 },
  { id: 'team', permissionKey: 'component.contact', colSpan: 4, position: 13 },
  { id: 'documents', permissionKey: 'component.document', colSpan: 4, position: 14 },
  { id: 'deals', permissionKey: 'component.deal', colSpan: 4, position: 15 },
  { id: 'files', permissionKey: 'component.file', colSpan: 4, position: 16 },
  { id: 'support', permissionKey: 'component.support', colSpan: 4, position: 17 },
  { id: 'wrenvo_jobs', permissionKey: 'component.wrenvo_jobs', colSpan: 4, position: 3, extensionId: 'ext_wrenvo' },
  { id: 'wrenvo_schedule', permissionKey: 'component.wrenvo_schedule', colSpan: 4, position: 4, extensionId: 'ext_wrenvo' },
  { id: 'wrenvo_orders', permissionKey: 'component.wrenvo_stock', colSpan: 4, position: 5, extensionId: 'ext_wrenvo' },
]

export const BUILTIN_IDS = new Set(BUILTIN_WIDGETS.map((w) => w.id))

export const SKINS = ['default', 'gloss', 'frosted', 'tinted', 'elevated', 'soft'] as const
export type Skin = (typeof SKINS)[number]

export const SPAN_CHOICES = [
  { label: 'S', columns: 3 },
  { label: 'M', columns: 4 },
  { label: 'L', columns: 6 },
  { label: 'XL', columns: 12 },
] as const
