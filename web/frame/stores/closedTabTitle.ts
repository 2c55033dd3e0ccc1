// The title a closed tab keeps in the "Reopen closed" list, from the data it
// was opened with.
interface TitledTab {
  type: string
  resource_id: string
  data: Record<string, unknown> | null
  label?: string
}

function firstText(...values: unknown[]): string | null {
  for (const value of values) {
    if (typeof value === 'string' && value !== '') return value
    if (typeof value === 'number') return String(value)
  }
  return null
}

export function closedTabTitle(tab: TitledTab): string {
  const d = tab.data ?? {}
  const id = tab.resource_id
  switch (tab.type) {
    case 'contact':
      return firstText(d.company, d.name, d.displayName, d.display_name) ?? 'Contact'
    case 'task':
      return firstText(d.displayName, d.name) ?? 'Task'
    case 'task_file':
      return firstText(d.path, d.name, id ? id.slice(0, 12) : null) ?? 'File'
    case 'deal': {
      const name = firstText(d.name, d.displayName)
      return name ? `Deal: ${name}` : 'Deal'
    }
    case 'hiring_candidate': {
      const name = firstText(d.name, d.displayName)
      return name ? `Candidate: ${name}` : 'Candidate'
    }
    case 'invoice':
      return firstText(d.name, d.invoice_number) ?? 'Invoice'
    case 'quote':
      return firstText(d.name, d.quote_number) ?? 'Quote'
    default:
      return firstText(d.displayName, d.display_name, d.name, d.label, tab.label, id ? id.slice(0, 8) : null) ?? 'Tab'
  }
}
