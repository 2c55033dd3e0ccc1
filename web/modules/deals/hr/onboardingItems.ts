// A template's items as they are saved: only items with a title, trimmed,
// and the days after the start as a number or null.
export interface TemplateItemInput {
  title?: string
  description?: string
  assignee_role?: string
  due_days_offset?: string | number | null
}

export function templateItems(items: TemplateItemInput[]) {
  return items
    .map((i) => ({
      title: String(i.title ?? '').trim(),
      description: String(i.description ?? '').trim(),
      assignee_role: String(i.assignee_role ?? '').trim(),
      due_days_offset: daysOrNull(i.due_days_offset),
    }))
    .filter((i) => i.title !== '')
}

function daysOrNull(value: unknown): number | null {
  if (value === null || value === undefined || String(value).trim() === '') return null
  const n = Number(value)
  return Number.isFinite(n) ? n : null
}
