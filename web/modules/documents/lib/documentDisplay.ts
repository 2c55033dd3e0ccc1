// How the document folder view reads its tab and shows ages.

const ROOT_IDS = ['new-folder', 'root', 'list']

/** The folder a document folder tab shows: null for the top level. */
export function currentDocumentFolder(folderId: unknown): string | null {
  if (folderId === null || folderId === undefined || folderId === '') return null
  const id = String(folderId)
  return ROOT_IDS.includes(id) ? null : id
}

type Translate = (key: string, values?: Record<string, unknown>) => string

/** "just now", "5m ago", "3h ago", "2d ago", else the date. */
export function relativeAge(
  value: string | number | Date | null | undefined,
  t: Translate,
  formatDate: (value: string | number | Date) => string,
  now = Date.now(),
): string {
  if (value === null || value === undefined || value === '') return ''
  const at = new Date(value).getTime()
  if (!Number.isFinite(at)) return ''
  const minutes = Math.floor((now - at) / 60_000)
  if (minutes < 1) return t('common.justNow')
  if (minutes < 60) return t('documents.minutesAgo', { n: minutes })
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return t('documents.hoursAgo', { n: hours })
  const days = Math.floor(hours / 24)
  if (days < 7) return t('documents.daysAgo', { n: days })
  return formatDate(value)
}
