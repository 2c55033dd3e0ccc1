// Rules of the local-file browser: what a folder shows, in what order, and
// how sizes, icons and the parent folder are worked out.
import type { FileEntry } from '../bridge/native'

/** Hidden entries go; folders come first, each group by name in the locale's order. */
export function visibleEntries(entries: readonly FileEntry[], locale?: string): FileEntry[] {
  const collator = new Intl.Collator(locale)
  return entries
    .filter((entry) => !entry.name.startsWith('.'))
    .sort((a, b) => (a.is_dir === b.is_dir ? collator.compare(a.name, b.name) : a.is_dir ? -1 : 1))
}

/** The folder above; "/" for a first-level folder and for "/" itself. */
export function parentFolder(path: string): string {
  const cut = path.replace(/\/+$/, '')
  const at = cut.lastIndexOf('/')
  return at <= 0 ? '/' : cut.slice(0, at)
}

export const canGoUp = (path: string) => path !== '' && path !== '/'

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`
}

const ICONS: Record<string, string> = {
  js: 'mdi-language-javascript',
  ts: 'mdi-language-typescript',
  vue: 'mdi-vuejs',
  php: 'mdi-language-php',
  json: 'mdi-code-json',
  md: 'mdi-language-markdown',
  py: 'mdi-language-python',
  rs: 'mdi-language-rust',
  css: 'mdi-language-css3',
  html: 'mdi-language-html5',
  pdf: 'mdi-file-pdf-box',
  png: 'mdi-file-image',
  jpg: 'mdi-file-image',
  jpeg: 'mdi-file-image',
  svg: 'mdi-file-image',
}

export function entryIcon(entry: Pick<FileEntry, 'name' | 'is_dir'>): { icon: string; color: string } {
  if (entry.is_dir) return { icon: 'mdi-folder', color: 'primary' }
  const dot = entry.name.lastIndexOf('.')
  const extension = dot < 0 ? '' : entry.name.slice(dot + 1).toLowerCase()
  return { icon: ICONS[extension] ?? 'mdi-file-outline', color: 'grey' }
}
