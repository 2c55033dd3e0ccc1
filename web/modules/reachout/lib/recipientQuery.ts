// The recipients of a campaign: a pipeline, optional stages and filters by
// field and operator. Only complete filters reach the preview and the saved
// query; the two "has" filters carry no operator or value.
export type FilterField = 'value' | 'source' | 'company' | 'country' | 'owner' | 'created' | 'has_phone' | 'has_email'

export interface RecipientFilter {
  field: FilterField
  op?: string
  value?: string | number
}

export interface RecipientQuery {
  pipeline_id: string | number | null
  stage_ids: Array<string | number>
  filters: RecipientFilter[]
}

/** Each field's operators, the default first; the "has" fields have none. */
export const FILTER_OPERATORS: Record<FilterField, string[]> = {
  value: ['gte', 'lte', 'eq'],
  source: ['eq', 'contains'],
  company: ['eq', 'contains'],
  country: ['eq'],
  owner: ['eq'],
  created: ['after', 'before'],
  has_phone: [],
  has_email: [],
}

export const FILTER_FIELDS = Object.keys(FILTER_OPERATORS) as FilterField[]

const hasOnly = (field: FilterField) => FILTER_OPERATORS[field].length === 0

export const newFilter = (): RecipientFilter => ({ field: 'value', op: 'gte', value: '' })

/** A filter moved to another field starts over with that field's first operator and no value. */
export function withField(field: FilterField): RecipientFilter {
  return hasOnly(field) ? { field } : { field, op: FILTER_OPERATORS[field][0], value: '' }
}

const DATE = /^\d{4}-\d{2}-\d{2}$/

/** The filter as it is sent, or null while it is incomplete. */
export function completeFilter(filter: RecipientFilter): RecipientFilter | null {
  const operators = FILTER_OPERATORS[filter.field]
  if (!operators) return null
  if (hasOnly(filter.field)) return { field: filter.field }
  if (!filter.op || !operators.includes(filter.op)) return null
  const text = String(filter.value ?? '').trim()
  if (text === '') return null
  if (filter.field === 'value') {
    const number = Number(text)
    return Number.isFinite(number) ? { field: 'value', op: filter.op, value: number } : null
  }
  if (filter.field === 'created' && !DATE.test(text)) return null
  return { field: filter.field, op: filter.op, value: text }
}

export const completeFilters = (filters: RecipientFilter[]): RecipientFilter[] =>
  filters.map(completeFilter).filter((f): f is RecipientFilter => f !== null)

/** The preview's query: stages repeated, the complete filters as one JSON text; null without a pipeline. */
export function previewParams(query: RecipientQuery): Record<string, unknown> | null {
  if (query.pipeline_id === null || query.pipeline_id === '') return null
  const params: Record<string, unknown> = { pipeline_id: query.pipeline_id }
  if (query.stage_ids.length > 0) params.stage_ids = [...query.stage_ids]
  const filters = completeFilters(query.filters)
  if (filters.length > 0) params.filters = JSON.stringify(filters)
  return params
}
