// Icon names of the interface: Material Design names ("mdi-…") and Font
// Awesome classes ("fa:…", "fa-solid …").
const FONT_AWESOME = /^(fa-|fa |fa:|fab |fas |fal |far |fa-(solid|regular|light|brands)\s)/

export function isFontAwesomeIcon(name: string | null | undefined): boolean {
  return typeof name === 'string' && name !== '' && FONT_AWESOME.test(name)
}

/** The class string of an icon name. */
export function toIconClass(name: string | null | undefined): string {
  if (!name) return ''
  if (name.startsWith('fa:')) return name.slice(3)
  if (name.startsWith('mdi-')) return `mdi ${name}`
  return name
}
