// The kind of a dropped file, from its extension.
export type FileKind = 'image' | 'pdf' | 'document' | 'csv' | 'spreadsheet' | 'text' | 'code' | 'archive' | 'audio' | 'video' | 'unknown'

const KINDS: Record<Exclude<FileKind, 'unknown'>, string[]> = {
  image: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico', 'tiff'],
  pdf: ['pdf'],
  document: ['doc', 'docx', 'odt', 'rtf'],
  csv: ['csv'],
  spreadsheet: ['xls', 'xlsx', 'ods'],
  text: ['txt', 'md', 'json', 'xml', 'yaml', 'yml'],
  code: ['js', 'ts', 'vue', 'php', 'py', 'html', 'css', 'scss'],
  archive: ['zip', 'tar', 'gz', 'rar', '7z'],
  audio: ['mp3', 'wav', 'ogg', 'flac', 'aac'],
  video: ['mp4', 'mov', 'avi', 'mkv', 'webm'],
}

const BY_EXTENSION = new Map<string, FileKind>(
  Object.entries(KINDS).flatMap(([kind, extensions]) => extensions.map((ext) => [ext, kind as FileKind] as const)),
)

/** The lower-cased text after the last "." of the path's last part; empty without one. */
export function extensionOf(path: string): string {
  const name = path.split('/').pop() ?? ''
  const dot = name.lastIndexOf('.')
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase()
}

export function fileKind(path: string): FileKind {
  return BY_EXTENSION.get(extensionOf(path)) ?? 'unknown'
}
