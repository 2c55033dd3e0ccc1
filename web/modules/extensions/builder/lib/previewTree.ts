// What the build dialog shows beside the preview: the explorer entry the
// manifest will make, and each file's kind.
import { shownIcon } from './icons'

export interface TreeChild {
  id: string
  label: string
  icon: string
  color: string | null
  count: number
}

export interface PreviewTree {
  id: string
  name: string
  /** A picture to show through <img>, from a safe address only. */
  image: string | null
  icon: string
  color: string | null
  children: TreeChild[]
}

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null)
const record = (value: unknown): Record<string, unknown> | null =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null

/** The explorer's node for a manifest, with the build's own icon first. */
export function previewTree(manifest: unknown, buildIcon: unknown): PreviewTree {
  const m = record(manifest) ?? {}
  const entities = Array.isArray(m.entities) ? m.entities.map(record).filter((e) => e !== null) : []
  return {
    id: text(m.id) ?? 'ext_preview',
    name: text(m.name) ?? 'Extension',
    image: shownIcon(buildIcon),
    icon: text(record(m.native_menu)?.icon) ?? text(m.icon) ?? 'mdi-folder',
    color: text(m.color),
    children: entities
      .map((e) => {
        const id = text(e.id) ?? text(e.name)
        if (!id) return null
        return {
          id,
          label: text(e.label) ?? text(e.name) ?? id,
          icon: text(e.icon) ?? 'mdi-database-outline',
          color: text(e.color),
          count: 0,
        }
      })
      .filter((c) => c !== null),
  }
}

export type FileKind = 'script' | 'json' | 'component' | 'php' | 'style' | 'sql' | 'other'

const KINDS: [RegExp, FileKind][] = [
  [/\.(vue|jsx|tsx|svelte)$/, 'component'],
  [/\.(m?js|cjs|ts)$/, 'script'],
  [/\.json$/, 'json'],
  [/\.php$/, 'php'],
  [/\.(css|scss|sass|less)$/, 'style'],
  [/\.sql$/, 'sql'],
]

export const fileKind = (path: string): FileKind => KINDS.find(([ending]) => ending.test(path.toLowerCase()))?.[1] ?? 'other'

export const FILE_ICONS: Record<FileKind, string> = {
  script: 'mdi-language-javascript',
  json: 'mdi-code-json',
  component: 'mdi-vuejs',
  php: 'mdi-language-php',
  style: 'mdi-language-css3',
  sql: 'mdi-database',
  other: 'mdi-file-outline',
}
