// The deal tab's fields: from the workspace's deal field schema, else every
// key of the deal's `data`; and the preview's rows and values.

export interface DealField {
  key: string
  label: string
  input: 'text' | 'email' | 'tel' | 'date' | 'number' | 'textarea' | 'checkbox'
  required: boolean
}

export interface SchemaField {
  key: string
  type?: string
  required?: boolean
}

/** Keys kept in `data` that are not fields of the form. */
export const HIDDEN_KEYS = ['call_log', 'key_contacts', 'criteria_results', 'gathered', 'finder_id', 'stage_proposals']

export const humanise = (key: string) => {
  const words = key.replace(/[_-]+/g, ' ').trim()
  return words ? words[0].toUpperCase() + words.slice(1) : key
}

const INPUTS: Record<string, DealField['input']> = {
  email: 'email',
  tel: 'tel',
  date: 'date',
  currency: 'number',
  textarea: 'textarea',
  checkbox: 'checkbox',
}

export function dealFields(schema: SchemaField[] | null | undefined, data: Record<string, unknown>): DealField[] {
  const base = ['name', 'company', 'email', 'phone', 'value', 'source']
  const rows: DealField[] = schema?.length
    ? schema
        .filter((f) => f.key)
        .map((f) => ({ key: f.key, label: humanise(f.key), input: INPUTS[f.type ?? ''] ?? 'text', required: Boolean(f.required) }))
    : Object.keys(data)
        .filter((k) => !HIDDEN_KEYS.includes(k))
        .map((k) => ({
          key: k,
          label: humanise(k),
          input: typeof data[k] === 'boolean' ? 'checkbox' : k === 'value' ? 'number' : 'text',
          required: false,
        }))
  for (const key of [...base].reverse()) {
    if (!rows.some((r) => r.key === key) && (key === 'name' || !schema?.length))
      rows.unshift({
        key,
        label: humanise(key),
        input: key === 'value' ? 'number' : key === 'email' ? 'email' : key === 'phone' ? 'tel' : 'text',
        required: key === 'name',
      })
  }
  return rows
}

/** A preview value: "Yes", "No", "-" when empty, lists joined, objects as JSON. */
export function previewValue(value: unknown, yes: string, no: string): string {
  if (value === true) return yes
  if (value === false) return no
  if (value == null || value === '') return '-'
  if (Array.isArray(value)) return value.map((v) => (v !== null && typeof v === 'object' ? JSON.stringify(v) : String(v))).join(', ')
  if (typeof value === 'object') return JSON.stringify(value)
  return String(value)
}
