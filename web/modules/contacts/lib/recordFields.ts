// Form fields built from a record's free-form `data`, and written back into
// a copy of it. Nested objects one level down become "parent.child" fields.
import { humanise } from './recordMarkdown'

export type FieldType = 'text' | 'textarea' | 'email' | 'tel' | 'checkbox' | 'countries_data'

export interface RecordField {
  key: string
  label: string
  type: FieldType
  value: unknown
  /** The parent key of a nested value. */
  section?: string
  /** Added only to complete a snippet group. */
  _synthetic?: boolean
}

export interface SchemaField {
  key: string
  type?: string
  default?: unknown
  label?: string
  locked?: boolean
}

type Plain = Record<string, unknown>
const isObject = (v: unknown): v is Plain => v !== null && typeof v === 'object' && !Array.isArray(v)

export const SNIPPET_GROUPS = Object.freeze([
  {
    id: 'address',
    icon: 'mdi-map-marker-outline',
    keys: ['building_number', 'building_name', 'street_name', 'locality', 'town_city', 'county', 'postcode'],
  },
  { id: 'social', icon: 'mdi-web', keys: ['website', 'linkedin', 'twitter', 'instagram'] },
  { id: 'billing', icon: 'mdi-receipt-text-outline', keys: ['vat_number'] },
])

const LONG_TEXT = 100

function textType(value: unknown, declared?: string): FieldType {
  if (declared === 'countries_data' || declared === 'email' || declared === 'tel' || declared === 'checkbox') return declared
  if (declared === 'textarea') return 'textarea'
  return typeof value === 'string' && value.length > LONG_TEXT ? 'textarea' : 'text'
}

/** Fields for the keys not used yet: booleans as checkboxes, plain values as text, nested objects by their plain values. */
function extraFields(data: Plain, skip: string[]): RecordField[] {
  const fields: RecordField[] = []
  for (const [key, value] of Object.entries(data)) {
    if (skip.includes(key) || Array.isArray(value)) continue
    if (typeof value === 'boolean') fields.push({ key, label: humanise(key), type: 'checkbox', value })
    else if (value === null || typeof value === 'string' || typeof value === 'number') {
      fields.push({ key, label: humanise(key), type: textType(value), value: value ?? '' })
    } else if (isObject(value)) {
      for (const [child, inner] of Object.entries(value)) {
        if (typeof inner !== 'string' && typeof inner !== 'number') continue
        fields.push({
          key: `${key}.${child}`,
          label: `${humanise(key)} — ${humanise(child)}`,
          type: textType(inner),
          value: inner,
          section: key,
        })
      }
    }
  }
  return fields
}

const CONTACT_SKIPPED = ['notes', 'meta', 'call_log', 'payment_terms', 'credit_limit']

/** The contact form: the workspace's schema fields (or the standard ones), and a field for every other key. */
export function contactFormFields(
  data: unknown,
  schema: SchemaField[] | null = null,
): { schemaFields: RecordField[]; extraFields: RecordField[] } {
  const values = isObject(data) ? data : {}
  let schemaFields: RecordField[]
  if (schema && schema.length > 0) {
    schemaFields = schema.map((field) => {
      const value = field.key in values ? values[field.key] : (field.default ?? (field.type === 'countries_data' ? null : ''))
      return {
        key: field.key,
        label: field.label || humanise(field.key),
        type: textType(value, field.type),
        value: value ?? (field.type === 'countries_data' ? null : ''),
      }
    })
  } else {
    const standard: Array<[string, FieldType]> = [
      ['name', 'text'],
      ['company', 'text'],
      ['email', 'email'],
      ['phone', 'tel'],
      ['country_code', 'text'],
      ['country_name', 'text'],
    ]
    schemaFields = standard
      .filter(([key]) => key in values)
      .map(([key, type]) => ({ key, label: humanise(key), type, value: values[key] ?? '' }))
    schemaFields.push({ key: 'is_customer', label: 'Customer', type: 'checkbox', value: Boolean(values.is_customer) })
    schemaFields.push({ key: 'is_supplier', label: 'Supplier', type: 'checkbox', value: Boolean(values.is_supplier) })
  }
  const used = schemaFields.map((f) => f.key)
  return { schemaFields, extraFields: extraFields(values, [...CONTACT_SKIPPED, ...used]) }
}

/** Empty text fields for the snippet-group keys that no field covers yet. */
export function snippetFields(fields: RecordField[]): RecordField[] {
  const covered = new Set(fields.map((f) => f.key))
  return SNIPPET_GROUPS.flatMap((group) => group.keys)
    .filter((key) => !covered.has(key))
    .map((key) => ({ key, label: humanise(key), type: 'text' as const, value: '', _synthetic: true }))
}

function nameAndDescription(data: Plain, skipped: string[]): RecordField[] {
  return [
    { key: 'name', label: humanise('name'), type: 'text', value: data.name ?? '' },
    { key: 'description', label: humanise('description'), type: 'textarea', value: data.description ?? '' },
    ...extraFields(data, ['name', 'description', ...skipped]),
  ]
}

export const groupAccountFormFields = (data: unknown): RecordField[] =>
  nameAndDescription(isObject(data) ? data : {}, ['notes', 'meta', 'call_log'])

export const departmentFormFields = (data: unknown): RecordField[] => nameAndDescription(isObject(data) ? data : {}, [])

// An own property even for a key such as "__proto__", which plain
// assignment would turn into a change of the object's prototype.
function put(target: Plain, key: string, value: unknown) {
  Object.defineProperty(target, key, { value, enumerable: true, writable: true, configurable: true })
}

/** A new `data`: a deep copy with every field's value in place; a countries field replaces the plain country keys. */
export function writeBack(data: unknown, fields: RecordField[]): Plain {
  const copy: Plain = isObject(data) ? structuredClone(data) : {}
  for (const field of fields) {
    if (field.section !== undefined && field.key.startsWith(`${field.section}.`)) {
      const child = field.key.slice(field.section.length + 1)
      if (!isObject(copy[field.section]) || !Object.hasOwn(copy, field.section)) put(copy, field.section, {})
      put(copy[field.section] as Plain, child, field.value)
    } else {
      put(copy, field.key, field.value)
    }
    if (field.type === 'countries_data') {
      delete copy.country_code
      delete copy.country_name
    }
  }
  return copy
}
