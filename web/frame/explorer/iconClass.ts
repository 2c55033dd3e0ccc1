// The class string of an icon name: Material Design names get their font
// class, Font Awesome names lose the "fa:" marker.
export function iconClass(name: string | null | undefined): string {
  if (!name) return ''
  if (name.startsWith('fa:')) return name.slice(3)
  if (name.startsWith('mdi-')) return `mdi ${name}`
  return name
}
