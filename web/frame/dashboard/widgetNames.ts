// A widget's name: its text "dashboard.widget" + the type in PascalCase, else
// the type without "ext" prefix and "widget" suffix in title case.
import type { DashboardWidget } from '../stores/dashboard'

type Translate = (key: string) => string
type Has = (key: string) => boolean

const pascal = (type: string) =>
  type
    .split(/[_\s-]+/)
    .filter(Boolean)
    .map((part) => part[0]!.toUpperCase() + part.slice(1))
    .join('')

export function widgetName(widget: Pick<DashboardWidget, 'type'>, t: Translate, te: Has): string {
  const key = `dashboard.widget${pascal(widget.type)}`
  if (te(key)) return t(key)
  const words = widget.type
    .replace(/^ext_?/, '')
    .replace(/_?widget$/, '')
    .split(/[_\s-]+/)
    .filter(Boolean)
  return words.length ? words.map((w) => w[0]!.toUpperCase() + w.slice(1)).join(' ') : t('dashboard.widgetFallback')
}
