// Drag data of the explorer. A drop makes an authenticated request, and a
// drag can start outside this page (another program, or a remote page in an
// agent-browser view of the same window), so a drop is accepted only for a
// drag that started here: dragstart records the payload under a one-time
// token that also travels in the data transfer, and the drop needs both.

export const DRAG_TYPES = Object.freeze({
  file: 'application/x-vask-file',
  document: 'application/x-vask-document',
  teamMember: 'application/x-team-member',
  attendee: 'application/x-vask-attendee',
  calendar: 'application/x-vask-calendar',
  flight: 'application/x-vask-flight',
  groupAccount: 'application/x-group-account',
  contact: 'application/json',
  emailAttachment: 'application/x-vask-email-attachment',
  mcpFile: 'application/x-vask-mcp-file',
})

export type DragKind = keyof typeof DRAG_TYPES

/** Where the one-time token of an in-page drag travels. */
export const DRAG_TOKEN_TYPE = 'application/x-vask-drag-token'

export interface DragPayload {
  kind: DragKind
  data: Record<string, unknown>
}

const started = new Map<string, DragPayload>()

function newToken(): string {
  const bytes = new Uint8Array(16)
  crypto.getRandomValues(bytes)
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
}

const ID = /^[A-Za-z0-9_-]+$/

/** Ids are whole numbers or short plain words; nothing that could reshape a path. */
export function isSafeId(value: unknown): boolean {
  if (typeof value === 'number') return Number.isInteger(value) && value >= 0
  return typeof value === 'string' && value.length <= 100 && ID.test(value)
}

const isHttpsUrl = (value: unknown) => {
  if (typeof value !== 'string') return false
  try {
    return new URL(value).protocol === 'https:'
  } catch {
    return false
  }
}

const optionalId = (value: unknown) => value === null || value === undefined || value === '' || isSafeId(value)

/** The fields each kind's drop relies on; a payload failing them is refused. */
const CHECKS: Partial<Record<DragKind, (d: Record<string, unknown>) => boolean>> = {
  file: (d) => isSafeId(d.id) && optionalId(d.parentId) && (d.type === 'file' || d.type === 'file_folder' || d.type === 'folder'),
  document: (d) => isSafeId(d.id) && optionalId(d.parentId) && ['document', 'folder', 'document_folder'].includes(String(d.type)),
  teamMember: (d) => isSafeId(d.id),
  attendee: (d) => isSafeId(d.id),
  flight: (d) => isSafeId(d.id),
  groupAccount: (d) => isSafeId(d.id),
  contact: (d) => isSafeId(d.id) && d.type === 'contact',
  emailAttachment: (d) =>
    isSafeId(d.inboxId) && isSafeId(d.messageId) && isSafeId(d.attachmentId) && typeof d.filename === 'string' && optionalId(d.folderId),
  mcpFile: (d) => isSafeId(d.connection_id) && isHttpsUrl(d.proxy_url) && typeof d.name === 'string',
}

export function isWellFormed(kind: DragKind, data: unknown): data is Record<string, unknown> {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return false
  const check = CHECKS[kind]
  return check ? check(data as Record<string, unknown>) : true
}

/** Starts an in-page drag: sets the kind's data and the token, and remembers the payload. */
export function startDrag(event: DragEvent, kind: DragKind, data: Record<string, unknown>, effect: 'copy' | 'move' = 'copy'): void {
  const transfer = event.dataTransfer
  if (!transfer) return
  const token = newToken()
  started.set(token, { kind, data })
  transfer.setData(DRAG_TYPES[kind], JSON.stringify(data))
  transfer.setData(DRAG_TOKEN_TYPE, token)
  transfer.effectAllowed = effect
}

/** Forgets the drag's payload once it has ended, dropped or not. */
export function endDrag(event: DragEvent): void {
  const token = event.dataTransfer?.getData(DRAG_TOKEN_TYPE)
  if (token) started.delete(token)
}

/** The kinds a drag carries, readable while it hovers (data is only readable on drop). */
export function draggedKinds(event: DragEvent): DragKind[] {
  const types = Array.from(event.dataTransfer?.types ?? [])
  if (!types.includes(DRAG_TOKEN_TYPE)) return []
  return (Object.keys(DRAG_TYPES) as DragKind[]).filter((kind) => types.includes(DRAG_TYPES[kind]))
}

/**
 * The payload of a drop that started in this page and is well formed; null
 * for anything else. The token is spent, so a payload is used once.
 */
export function takeDrop(event: DragEvent): DragPayload | null {
  const transfer = event.dataTransfer
  const token = transfer?.getData(DRAG_TOKEN_TYPE)
  if (!transfer || !token) return null
  const recorded = started.get(token)
  started.delete(token)
  if (!recorded) return null
  let parsed: unknown
  try {
    parsed = JSON.parse(transfer.getData(DRAG_TYPES[recorded.kind]))
  } catch {
    return null
  }
  // The transfer must carry what was recorded: nothing swapped in on the way.
  if (JSON.stringify(parsed) !== JSON.stringify(recorded.data)) return null
  return isWellFormed(recorded.kind, recorded.data) ? recorded : null
}
