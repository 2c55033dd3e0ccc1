// The title a tab shows in the rail and the tab search.
interface Titled {
  type: string
  data?: Record<string, unknown> | null
  label?: string
  title?: string
  displayTitle?: string
}

const FIELDS = ['displayName', 'display_name', 'name', 'label', 'company', 'email']

/** The data's name key text, else its names, else the tab's own label, else the type in words. */
export function tabTitle(tab: Titled, t: (key: string) => string, te: (key: string) => boolean): string {
  const data = tab.data ?? {}
  const key = data.name_key
  if (typeof key === 'string' && key && te(key)) return t(key)
  for (const field of FIELDS) {
    const value = data[field]
    if (typeof value === 'string' && value.trim()) return value
  }
  for (const value of [tab.label, tab.title, tab.displayTitle]) if (typeof value === 'string' && value.trim()) return value
  return tab.type
    .replace(/^native_/, '')
    .split('_')
    .filter(Boolean)
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ')
}
