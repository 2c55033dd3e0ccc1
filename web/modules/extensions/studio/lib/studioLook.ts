// What the studio's lists draw from server values: colours only in a strict
// form, the library's kinds, and which extensions count as live.
import { extensionColour } from '../../stores/extensionLook'
import type { DeveloperExtension, LibraryExtension } from '../stores/developerExtension'
import type { BriefSummary } from '../stores/extensionStudio'

const LIBRARY_COLOURS: Record<string, string> = {
  blue: '#2196F3',
  indigo: '#3F51B5',
  purple: '#9C27B0',
  'deep-purple': '#673AB7',
  teal: '#009688',
  green: '#4CAF50',
  cyan: '#00BCD4',
  pink: '#E91E63',
  red: '#F44336',
  orange: '#FB8C00',
  amber: '#FFB300',
  'light-blue': '#03A9F4',
  'blue-grey': '#607D8B',
  brown: '#795548',
  lime: '#C0CA33',
}

export const PRIMARY_COLOUR = '#1867C0'

/** A library entry's colour: the named colours, the theme names, a strict hex or rgb(), else the primary colour. */
export function libraryColour(value: unknown): string {
  if (typeof value === 'string' && LIBRARY_COLOURS[value.trim()]) return LIBRARY_COLOURS[value.trim()]
  const colour = extensionColour(value)
  return colour === '#666' && value !== '#666' ? PRIMARY_COLOUR : colour
}

export type LibraryKind = 'standard' | 'sub_extension' | 'client_portal' | 'developer'

export function libraryKind(entry: LibraryExtension): string {
  if (!entry.is_system && entry.type !== 'client_portal') return 'developer'
  return entry.type || 'standard'
}

/** Live: the brief is deployed; without a brief the lifecycle is; without either the status is "published". */
export function isLive(ext: DeveloperExtension, brief: BriefSummary | null): boolean {
  if (brief) return brief.status === 'deployed'
  if (ext.lifecycle_status) return ext.lifecycle_status === 'deployed'
  return ext.status === 'published'
}

/** A title such as "devConnect.navTitle": a lower-case word and dot-separated parts. */
export const looksLikeKey = (title: string): boolean => /^[a-z][A-Za-z0-9_]*(\.[A-Za-z0-9_]+)+$/.test(title)
