// Which picked, captured or dropped files a message may carry.

export const MAX_FILES = 10
export const MAX_FILE_BYTES = 20 * 1024 * 1024

const OFFICE = 'application/vnd.openxmlformats-officedocument'
export const ALLOWED_TYPES = new Set([
  'image/png',
  'image/jpeg',
  'image/webp',
  'image/gif',
  'application/pdf',
  'text/plain',
  'text/markdown',
  'application/json',
  'text/csv',
  'text/html',
  `${OFFICE}.wordprocessingml.document`,
  `${OFFICE}.presentationml.presentation`,
  `${OFFICE}.spreadsheetml.sheet`,
  'application/vnd.ms-excel',
  'application/msword',
  'application/epub+zip',
])
export const ALLOWED_EXTENSIONS = [
  '.pdf',
  '.docx',
  '.doc',
  '.xlsx',
  '.xls',
  '.pptx',
  '.csv',
  '.json',
  '.txt',
  '.md',
  '.html',
  '.epub',
  '.png',
  '.jpg',
  '.jpeg',
  '.gif',
  '.webp',
]
/** What the file picker offers. */
export const PICKER_ACCEPT = [...ALLOWED_EXTENSIONS, ...ALLOWED_TYPES].join(',')

export const isAllowedFile = (file: { name: string; type: string }) =>
  ALLOWED_TYPES.has(file.type) || ALLOWED_EXTENSIONS.some((ext) => file.name.toLowerCase().endsWith(ext))

export type AttachmentProblem = { key: 'tooMany' } | { key: 'tooBig'; name: string } | { key: 'notSupported'; name: string }

/** The files that may join `attached` already there, in order, and the problems met on the way. */
export function admitFiles<F extends { name: string; type: string; size: number }>(
  attached: number,
  files: F[],
): { accepted: F[]; problems: AttachmentProblem[] } {
  const accepted: F[] = []
  const problems: AttachmentProblem[] = []
  for (const file of files) {
    if (attached + accepted.length >= MAX_FILES) {
      problems.push({ key: 'tooMany' })
      break
    }
    if (file.size > MAX_FILE_BYTES) problems.push({ key: 'tooBig', name: file.name })
    else if (!isAllowedFile(file)) problems.push({ key: 'notSupported', name: file.name })
    else accepted.push(file)
  }
  return { accepted, problems }
}

/** The kind a file card names, by MIME type. */
export function fileKind(mime: string | undefined, name = ''): string {
  const type = (mime ?? '').toLowerCase()
  const ext = name.toLowerCase().split('.').pop() ?? ''
  if (type === 'application/pdf' || ext === 'pdf') return 'PDF'
  if (type.includes('wordprocessing') || type === 'application/msword' || ext === 'doc' || ext === 'docx') return 'Word'
  if (type.includes('spreadsheet') || type === 'application/vnd.ms-excel' || ext === 'xls' || ext === 'xlsx') return 'Excel'
  if (type.includes('presentation') || ext === 'pptx') return 'PowerPoint'
  if (type === 'application/json' || ext === 'json') return 'JSON'
  if (type === 'text/csv' || ext === 'csv') return 'CSV'
  if (type === 'text/html' || ext === 'html') return 'HTML'
  if (type === 'text/markdown' || ext === 'md') return 'Markdown'
  if (type === 'text/plain' || ext === 'txt') return 'Text'
  if (type === 'application/epub+zip' || ext === 'epub') return 'EPUB'
  if (type.startsWith('image/')) return type.slice(6).toUpperCase()
  return 'File'
}

const KIND_ICONS: Record<string, [string, string]> = {
  PDF: ['mdi-file-pdf-box', 'file-pdf'],
  Word: ['mdi-file-word-box', 'file-word'],
  Excel: ['mdi-file-excel-box', 'file-excel'],
  PowerPoint: ['mdi-file-powerpoint-box', 'file-powerpoint'],
  JSON: ['mdi-code-json', 'file-code'],
  CSV: ['mdi-file-delimited', 'file-excel'],
  HTML: ['mdi-language-html5', 'file-code'],
  Markdown: ['mdi-language-markdown', 'file-text'],
  Text: ['mdi-file-document-outline', 'file-text'],
  EPUB: ['mdi-book-open-variant', 'file-text'],
}

export function fileIcon(kind: string): { icon: string; iconClass: string } {
  const [icon, iconClass] = KIND_ICONS[kind] ?? ['mdi-file-outline', 'file-other']
  return { icon, iconClass }
}

export type PreviewMode = 'image' | 'pdf' | 'office' | 'video' | 'audio' | 'text' | 'none'

/** How the preview dialog shows a file; office files only when a viewer is set, as it sends the address away. */
export function previewMode(mime: string | undefined, officeViewer: boolean): PreviewMode {
  const type = (mime ?? '').toLowerCase()
  if (type.startsWith('image/')) return 'image'
  if (type === 'application/pdf') return 'pdf'
  if (/wordprocessing|spreadsheet|presentation|msword|ms-excel|ms-powerpoint/.test(type)) return officeViewer ? 'office' : 'none'
  if (type.startsWith('video/')) return 'video'
  if (type.startsWith('audio/')) return 'audio'
  if (type.startsWith('text/') || type === 'application/json' || type === 'text/csv') return 'text'
  return 'none'
}
