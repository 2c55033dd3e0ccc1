// How files, folders and their logs are shown: icons and colours by name or
// type, sizes, the folder a tab stands for, and the access-log actions.

export interface IconColor {
  icon: string
  color: string
}

/** Lower-cased text after the last dot of a name; empty without one. */
export function extensionOf(name: string | null | undefined): string {
  const text = String(name ?? '')
  const dot = text.lastIndexOf('.')
  return dot < 0 ? '' : text.slice(dot + 1).toLowerCase()
}

const BY_EXTENSION: [string[], string, string][] = [
  [['pdf'], 'fa-solid fa-file-pdf', 'red'],
  [['doc', 'docx'], 'fa-solid fa-file-word', 'blue'],
  [['xls', 'xlsx'], 'fa-solid fa-file-excel', 'green'],
  [['csv'], 'fa-solid fa-file-csv', 'green'],
  [['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg'], 'fa-solid fa-file-image', 'purple'],
  [['mp4', 'webm'], 'fa-solid fa-file-video', 'pink'],
  [['mp3', 'wav'], 'fa-solid fa-file-audio', 'orange'],
  [['zip', 'rar'], 'fa-solid fa-file-zipper', 'grey'],
  [['txt', 'md'], 'fa-solid fa-file-lines', 'grey'],
  [['json'], 'fa-solid fa-code', 'grey'],
]

/** The file manager's icon and colour of a file, by its name's extension. */
export function fileIcon(name: string | null | undefined): IconColor {
  const ext = extensionOf(name)
  const hit = BY_EXTENSION.find(([exts]) => exts.includes(ext))
  return hit ? { icon: hit[1], color: hit[2] } : { icon: 'fa-solid fa-file', color: 'grey' }
}

export const FOLDER_ICON: IconColor = { icon: 'mdi-folder', color: 'amber-darken-1' }

/** The file manager's sizes: bytes below 1 KiB, one decimal of KB below 1 MiB, else MB. */
export function formatSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(Number(bytes))) return ''
  const n = Number(bytes)
  if (n < 1024) return `${n} B`
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`
  return `${(n / (1024 * 1024)).toFixed(1)} MB`
}

const VIEW_UNITS = ['B', 'KB', 'MB', 'GB']

/** The file view's sizes: "0 B" for none, then divided by 1024 up to GB, one decimal above bytes. */
export function viewSize(bytes: number | null | undefined): string {
  let n = Number(bytes)
  if (!n || !Number.isFinite(n) || n < 0) return '0 B'
  let unit = 0
  while (n >= 1024 && unit < VIEW_UNITS.length - 1) {
    n /= 1024
    unit += 1
  }
  return unit === 0 ? `${Math.round(n)} B` : `${n.toFixed(1)} ${VIEW_UNITS[unit]}`
}

const VIEW_BY_EXTENSION: [string[], string][] = [
  [['doc', 'docx'], 'mdi-file-word-outline'],
  [['xls', 'xlsx'], 'mdi-file-excel-outline'],
  [['ppt', 'pptx'], 'mdi-file-powerpoint-outline'],
  [['zip', 'rar', '7z', 'tar', 'gz'], 'mdi-folder-zip-outline'],
  [['mp4', 'avi', 'mov', 'webm'], 'mdi-file-video-outline'],
  [['mp3', 'wav', 'ogg', 'flac'], 'mdi-file-music-outline'],
]

/** The file view's header icon: by type first, then by extension in grey. */
export function viewIcon(mimeType: string | null | undefined, name: string | null | undefined): IconColor {
  const mime = String(mimeType ?? '')
  if (mime.startsWith('image/')) return { icon: 'mdi-file-image-outline', color: 'purple' }
  if (mime === 'application/pdf') return { icon: 'mdi-file-pdf-box', color: 'red' }
  if (mime.startsWith('text/')) return { icon: 'mdi-file-document-outline', color: 'blue' }
  const ext = extensionOf(name)
  const hit = VIEW_BY_EXTENSION.find(([exts]) => exts.includes(ext))
  return { icon: hit ? hit[1] : 'mdi-file-outline', color: 'grey' }
}

/** Types whose extracted text is shown as the preview. */
export const isTextual = (mimeType: string | null | undefined) => {
  const mime = String(mimeType ?? '')
  return mime.startsWith('text/') || mime === 'application/json' || mime === 'application/xml'
}

// Tab resource ids that stand for the top level rather than a folder.
const ROOT_IDS = ['upload', 'new-folder', 'root', 'list']

/** The folder a file manager tab shows: null for the top level. */
export function currentFolderOf(folderId: unknown): string | null {
  if (folderId === null || folderId === undefined || folderId === '') return null
  const id = String(folderId)
  return ROOT_IDS.includes(id) ? null : id
}

export interface ActionLook extends IconColor {
  /** Text key under the drawer's namespace, or null to show the action word itself. */
  words: string | null
}

const ACTIONS: Record<string, [words: string, color: string, icon: string]> = {
  viewed: ['viewed', 'blue-lighten-1', 'mdi-eye-outline'],
  downloaded: ['downloaded', 'green', 'mdi-download'],
  composed: ['composed', 'purple-lighten-1', 'mdi-email-outline'],
  shared: ['shared', 'indigo', 'mdi-share-variant-outline'],
  permission_changed: ['permissionChanged', 'orange', 'mdi-shield-outline'],
  created: ['created', 'teal', 'mdi-plus-circle-outline'],
  updated: ['updated', 'blue-grey', 'mdi-pencil-outline'],
  renamed: ['renamed', 'blue-grey', 'mdi-pencil-outline'],
  moved: ['moved', 'amber-darken-1', 'mdi-folder-move-outline'],
  file_deleted: ['fileDeleted', 'grey', 'mdi-trash-can-outline'],
  folder_deleted: ['folderDeleted', 'grey', 'mdi-folder-remove-outline'],
  document_deleted: ['documentDeleted', 'grey', 'mdi-file-remove-outline'],
  exported: ['exported', 'deep-purple', 'mdi-export'],
  exported_pdf: ['exportedPdf', 'deep-purple', 'mdi-file-pdf-box'],
  right_click_save: ['rightClickSave', 'red-lighten-1', 'mdi-cursor-default-click-outline'],
  copied_content: ['copiedContent', 'orange-darken-1', 'mdi-content-copy'],
  printed: ['printed', 'blue-grey', 'mdi-printer-outline'],
  uploaded: ['uploaded', 'green', 'mdi-upload'],
}

/** The details drawer's look of an access-log action; other actions show their word in grey. */
export function accessAction(action: string): ActionLook {
  const hit = Object.prototype.hasOwnProperty.call(ACTIONS, action) ? ACTIONS[action] : null
  return hit ? { words: `logAction.${hit[0]}`, color: hit[1], icon: hit[2] } : { words: null, color: 'grey', icon: 'mdi-circle-small' }
}

/** "file_deleted" → "actionFileDeleted": the file view's message of an action. */
export function actionMessageKey(action: string): string {
  return `action${String(action)
    .split('_')
    .map((part) => (part ? part[0].toUpperCase() + part.slice(1) : ''))
    .join('')}`
}

const DOT_COLORS: Record<string, string> = {
  viewed: 'blue',
  downloaded: 'cyan',
  uploaded: 'green',
  created: 'green',
  shared: 'purple',
  deleted: 'red',
  file_deleted: 'red',
  folder_deleted: 'red',
  right_click_save: 'red-lighten-1',
  renamed: 'blue-grey',
  moved: 'blue-grey',
  permission_changed: 'blue-grey',
  copied_content: 'blue-grey',
  printed: 'blue-grey',
}

/** The file view's activity dot colour. */
export const activityDotColor = (action: string) => (Object.prototype.hasOwnProperty.call(DOT_COLORS, action) ? DOT_COLORS[action] : 'grey')

/** The last ten entries, newest first (the server sends them oldest first). */
export const recentActivity = <T>(entries: T[] | null | undefined): T[] => [...(entries ?? [])].reverse().slice(0, 10)

/** `viewed_at`, else `at`: the two names the servers give the time of a last view. */
export const viewedAt = (entry: { viewed_at?: string; at?: string } | null | undefined) => entry?.viewed_at ?? entry?.at ?? null

/** A server image address is shown only when it is http(s) or on the page's own origin. */
export function safeImageSource(address: unknown): string | null {
  if (typeof address !== 'string' || !address) return null
  try {
    const url = new URL(address, window.location.href)
    if (url.protocol === 'https:' || url.protocol === 'http:' || url.origin === window.location.origin) return url.href
  } catch {
    // not an address
  }
  return null
}

const IP_HOST = /^(\d{1,3}(\.\d{1,3}){3}|\[[0-9a-f:]+\])$/i

/**
 * The public link of a share token. A workspace host of three or more labels
 * gives its first label and its last two ("acme.eu.vask.app" → "acme.vask.app");
 * an IP address or a shorter host keeps the workspace origin as it is.
 */
export function shareLink(workspaceOrigin: string | null, token: string): string {
  const path = `/share/${encodeURIComponent(token)}`
  if (!workspaceOrigin) return path
  const url = new URL(workspaceOrigin)
  const labels = url.hostname.split('.')
  if (IP_HOST.test(url.hostname) || labels.length < 3) return `${url.origin}${path}`
  return `https://${labels[0]}.${labels.slice(-2).join('.')}${path}`
}
