import { describe, expect, it } from 'vitest'
import { widgetName } from './widgetNames'

describe('widget names', () => {
  const texts: Record<string, string> = { 'dashboard.widgetInvoicesOwed': 'Invoices owed', 'dashboard.widgetFallback': 'Widget' }
  const t = (key: string) => texts[key] ?? key
  const te = (key: string) => key in texts
  it.each([
    ['invoices_owed', 'Invoices owed'],
    ['ext_demo_orders_widget', 'Demo Orders'],
    ['ext_widget', 'Widget'],
    ['calendar_events', 'Calendar Events'],
  ])('%s is called %s', (type, name) => expect(widgetName({ type }, t, te)).toBe(name))
})
