// How a Slack file shows: its icon, colour and label by type, its size, and
// whether its addresses may be fetched with the workspace's sign-in (only
// when they are on the workspace's own origin, the server's file proxy).
import type { SlackFile } from './slackMessages'

export interface FileLook {
  icon: string
  color: string
  label: string
}

const LOOKS: [types: string[], look: FileLook][] = [
  [['pdf'], { icon: 'mdi-file-pdf-box', color: '#E53935', label: 'PDF' }],
  [['doc', 'docx'], { icon: 'mdi-file-word-box', color: '#1E88E5', label: 'Word' }],
  [['xls', 'xlsx'], { icon: 'mdi-file-excel-box', color: '#43A047', label: 'Excel' }],
  [['csv'], { icon: 'mdi-file-delimited-outline', color: '#43A047', label: 'CSV' }],
  [['ppt', 'pptx'], { icon: 'mdi-file-powerpoint-box', color: '#F4511E', label: 'PowerPoint' }],
  [['zip', 'rar', 'gz', 'tar'], { icon: 'mdi-folder-zip-outline', color: '#8D6E63', label: 'Archive' }],
  [['mp4', 'mov', 'avi', 'webm'], { icon: 'mdi-file-video-outline', color: '#8E24AA', label: 'Video' }],
  [['mp3', 'wav', 'ogg'], { icon: 'mdi-file-music-outline', color: '#D81B60', label: 'Audio' }],
  [['txt'], { icon: 'mdi-file-document-outline', color: '#757575', label: 'Text' }],
  [['md'], { icon: 'mdi-language-markdown-outline', color: '#546E7A', label: 'Markdown' }],
  [['json'], { icon: 'mdi-code-json', color: '#FB8C00', label: 'JSON' }],
  [['js'], { icon: 'mdi-language-javascript', color: '#F9A825', label: 'JavaScript' }],
  [['ts'], { icon: 'mdi-language-typescript', color: '#1565C0', label: 'TypeScript' }],
  [['py'], { icon: 'mdi-language-python', color: '#3949AB', label: 'Python' }],
  [['php'], { icon: 'mdi-language-php', color: '#5C6BC0', label: 'PHP' }],
  [['html'], { icon: 'mdi-language-html5', color: '#E65100', label: 'HTML' }],
  [['css'], { icon: 'mdi-language-css3', color: '#0277BD', label: 'CSS' }],
  [['svg'], { icon: 'mdi-svg', color: '#FF7043', label: 'SVG' }],
]

const BY_MIME: [prefix: string, look: FileLook][] = [
  ['image/', { icon: 'mdi-file-image-outline', color: '#00897B', label: 'Image' }],
  ['video/', { icon: 'mdi-file-video-outline', color: '#8E24AA', label: 'Video' }],
  ['audio/', { icon: 'mdi-file-music-outline', color: '#D81B60', label: 'Audio' }],
  ['text/', { icon: 'mdi-file-document-outline', color: '#757575', label: 'Text' }],
  ['application/pdf', { icon: 'mdi-file-pdf-box', color: '#E53935', label: 'PDF' }],
]

const OTHER: FileLook = { icon: 'mdi-file-outline', color: '#9E9E9E', label: 'File' }

export function fileLook(file: Pick<SlackFile, 'filetype' | 'mimetype' | 'name'>): FileLook {
  const type = (file.filetype || file.name?.split('.').pop() || '').toLowerCase()
  const byType = LOOKS.find(([types]) => types.includes(type))
  if (byType) return byType[1]
  const mime = (file.mimetype ?? '').toLowerCase()
  return BY_MIME.find(([prefix]) => mime.startsWith(prefix))?.[1] ?? OTHER
}

/** B, KB or MB with one decimal. */
export function fileSize(bytes: number | undefined | null): string {
  const size = Number(bytes) || 0
  if (size < 1024) return `${size} B`
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KB`
  return `${(size / (1024 * 1024)).toFixed(1)} MB`
}

export const isImageFile = (file: SlackFile): boolean => (file.mimetype ?? '').toLowerCase().startsWith('image/')

/** The address when it is on the workspace's own origin, else null: other hosts never get the sign-in. */
export function ownAddress(address: string | null | undefined, origin: string | null): string | null {
  if (!address || !origin) return null
  try {
    const url = new URL(address, origin)
    return url.origin === new URL(origin).origin ? url.href : null
  } catch {
    return null
  }
}
