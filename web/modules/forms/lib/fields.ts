// The form-template field records and the rules every view of forms shares:
// start values, widths, validation, new fields and the names of types.

export type Id = string | number
export type Width = 'full' | 'half' | 'third'
export type ColumnLayout = '1' | '2' | '3'

export interface FieldOption {
  value: string
  label: string
}

export interface FieldValidation {
  min_length?: number | null
  max_length?: number | null
  min?: number | null
  max?: number | null
  file_types?: string[] | null
  file_max_size?: number | null
}

export interface FormField {
  id: string
  type: string
  label?: string
  placeholder?: string
  help_text?: string
  required?: boolean
  order?: number
  width?: Width
  options?: FieldOption[]
  default_value?: unknown
  validation?: FieldValidation | null
  props?: { content?: string } | null
}

export type Responses = Record<string, unknown>

export const BASIC_TYPES = [
  'text_field',
  'textarea',
  'number',
  'select',
  'autocomplete',
  'checkbox',
  'checkbox_group',
  'radio_group',
  'switch',
  'date',
  'file_upload',
  'signature',
  'paragraph',
  'section_divider',
] as const
export const PICKER_TYPES = ['contact_picker', 'department_picker', 'user_picker'] as const
export const KNOWN_TYPES: readonly string[] = [...BASIC_TYPES, ...PICKER_TYPES]

export const OPTION_TYPES = ['select', 'autocomplete', 'radio_group', 'checkbox_group']
export const PLACEHOLDER_TYPES = ['text_field', 'textarea', 'number', 'select', 'autocomplete']
export const LAYOUT_ONLY = ['paragraph', 'section_divider']
const BOOLEAN_TYPES = ['checkbox', 'switch']
// These controls carry no rules: a required one never stops the submit.
const UNRULED = ['checkbox', 'checkbox_group', 'switch', 'signature']

export const isExtensionType = (type: string) => type.startsWith('ext_')
export const isShown = (field: FormField) => !isExtensionType(field.type)
export const hasValue = (field: FormField) => !LAYOUT_ONLY.includes(field.type)

/** The start value of each field that holds one, taken once when the form opens. */
export function startValues(fields: readonly FormField[], initial: Responses = {}): Responses {
  const out: Responses = {}
  for (const field of fields) {
    if (!hasValue(field)) continue
    if (Object.hasOwn(initial, field.id)) out[field.id] = initial[field.id]
    else if (field.default_value !== undefined && field.default_value !== null) out[field.id] = field.default_value
    else if (BOOLEAN_TYPES.includes(field.type)) out[field.id] = false
    else if (field.type === 'checkbox_group') out[field.id] = []
    else out[field.id] = null
  }
  return out
}

/** Share of the form's width, in percent, leaving room for the 12-pixel gaps. */
export function widthStyle(width: Width | undefined): string {
  if (width === 'half') return 'calc(50% - 6px)'
  if (width === 'third') return 'calc(33.333% - 8px)'
  return '100%'
}

export type Rule = (value: unknown) => true | string
export type Translate = (key: string, values?: Record<string, unknown>) => string

const isEmpty = (value: unknown) => value === null || value === undefined || value === '' || (Array.isArray(value) && value.length === 0)
const limit = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value)
    ? value
    : typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))
      ? Number(value)
      : null

/** The rules of one control; empty values pass every rule but "required". */
export function rulesFor(field: FormField, t: Translate): Rule[] {
  if (UNRULED.includes(field.type) || !hasValue(field)) return []
  const rules: Rule[] = []
  const v = field.validation ?? {}
  if (field.required) rules.push((value) => !isEmpty(value) || t('ext_forms.validation.required'))
  const minLength = limit(v.min_length)
  const maxLength = limit(v.max_length)
  const min = limit(v.min)
  const max = limit(v.max)
  if (minLength !== null)
    rules.push((value) => isEmpty(value) || String(value).length >= minLength || t('ext_forms.validation.minLength', { n: minLength }))
  if (maxLength !== null)
    rules.push((value) => isEmpty(value) || String(value).length <= maxLength || t('ext_forms.validation.maxLength', { n: maxLength }))
  if (min !== null) rules.push((value) => isEmpty(value) || Number(value) >= min || t('ext_forms.validation.min', { n: min }))
  if (max !== null) rules.push((value) => isEmpty(value) || Number(value) <= max || t('ext_forms.validation.max', { n: max }))
  return rules
}

/** The first message a value earns, or null when it passes. */
export function firstFailure(rules: readonly Rule[], value: unknown): string | null {
  for (const rule of rules) {
    const outcome = rule(value)
    if (outcome !== true) return outcome
  }
  return null
}

/** A checkbox group's list after one option is ticked or unticked. */
export function toggled(list: unknown, value: string, ticked: boolean): string[] {
  const current = Array.isArray(list) ? list.filter((v): v is string => typeof v === 'string') : []
  if (ticked) return current.includes(value) ? current : [...current, value]
  return current.filter((v) => v !== value)
}

export interface PickerHit {
  id: Id
  name: string
}

/** A contact, department or team member as the picker lists it. */
export function pickerHit(record: Record<string, unknown>): PickerHit {
  const id = record.id as Id
  const joined = [record.first_name, record.last_name].filter((p) => typeof p === 'string' && p).join(' ')
  const name = [record.name, record.display_name, joined].find((n) => typeof n === 'string' && n !== '') as string | undefined
  return { id, name: name ?? String(id) }
}

export const PICKER_PATHS: Record<string, string> = {
  contact_picker: '/contacts',
  department_picker: '/departments',
  user_picker: '/users/team',
}

/** Stored signature pictures are shown only from inline PNG or JPEG data. */
export const showableImage = (value: unknown): string | null =>
  typeof value === 'string' && /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/=]+$/.test(value) ? value : null

export const layoutWidth = (layout: ColumnLayout): Width => (layout === '3' ? 'third' : layout === '2' ? 'half' : 'full')

/** Every field takes the layout's width but paragraphs and dividers, which stay full. */
export function withLayout(fields: readonly FormField[], layout: ColumnLayout): FormField[] {
  const width = layoutWidth(layout)
  return fields.map((f) => ({ ...f, width: LAYOUT_ONLY.includes(f.type) ? 'full' : width }))
}

const base36 = (count: number) => {
  const bytes = crypto.getRandomValues(new Uint8Array(count))
  return Array.from(bytes, (b) => (b % 36).toString(36)).join('')
}
export const newFieldId = () => `field_${base36(8)}`

/** A field as the palette adds it; null for a type the designer never adds. */
export function newField(type: string, label: string, count: number, layout: ColumnLayout): FormField | null {
  if (isExtensionType(type)) return null
  return {
    id: newFieldId(),
    type,
    label,
    placeholder: '',
    help_text: '',
    required: false,
    order: count,
    width: layoutWidth(layout),
    options: OPTION_TYPES.includes(type) ? [{ value: 'option_1', label: 'Option 1' }] : [],
    default_value: null,
    validation: {},
    props: type === 'paragraph' ? { content: '' } : {},
  }
}

/** An "ext_<module>_<name>" type as people read it: the name, words capitalised. */
export function extensionTypeName(type: string): string {
  const rest = type.replace(/^ext_[^_]+_/, '')
  return rest
    .split('_')
    .filter(Boolean)
    .map((w) => w[0]!.toUpperCase() + w.slice(1))
    .join(' ')
}

/** A name part, an at sign, a domain part, a dot and an ending: none empty, none with spaces or at signs. */
export const validEmail = (value: string) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value)

/** "Max submissions" as stored: a whole number of at least 1; anything else counts as 1. */
export function maxSubmissions(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseInt(String(value ?? ''), 10)
  return Number.isInteger(n) && n >= 1 ? n : 1
}

/** A test-run dialog's width: wider when fields sit side by side. */
export function testDialogWidth(fields: readonly FormField[]): number {
  if (fields.some((f) => f.width === 'third')) return 1200
  if (fields.some((f) => f.width === 'half')) return 900
  return 640
}
