import { describe, expect, it } from 'vitest'
import {
  extensionTypeName,
  firstFailure,
  maxSubmissions,
  newField,
  pickerHit,
  rulesFor,
  showableImage,
  startValues,
  testDialogWidth,
  toggled,
  validEmail,
  withLayout,
  type FormField,
} from './fields'

const t = (key: string, values?: Record<string, unknown>) => `${key}${values ? `:${values.n}` : ''}`
const field = (over: Partial<FormField>): FormField => ({ id: 'f', type: 'text_field', ...over })

describe('validation', () => {
  it.each([
    // field, value, first message or null
    [{ required: true }, '', 'ext_forms.validation.required'],
    [{ required: true }, null, 'ext_forms.validation.required'],
    [{ required: true }, 'x', null],
    [{ validation: { min_length: 3 } }, '', null],
    [{ validation: { min_length: 3 } }, 'ab', 'ext_forms.validation.minLength:3'],
    [{ validation: { max_length: 2 } }, 'abc', 'ext_forms.validation.maxLength:2'],
    [{ type: 'number', validation: { min: 5 } }, null, null],
    [{ type: 'number', validation: { min: 5 } }, 4, 'ext_forms.validation.min:5'],
    [{ type: 'number', validation: { min: 5 } }, 5, null],
    [{ type: 'number', validation: { max: 10 } }, 11, 'ext_forms.validation.max:10'],
    [{ type: 'number', validation: { min: null, max: '' as unknown as number } }, 999, null],
    [{ type: 'number', required: true, validation: { min: 5 } }, '', 'ext_forms.validation.required'],
    [{ type: 'checkbox_group', required: true }, [], null],
    [{ type: 'switch', required: true }, false, null],
    [{ type: 'checkbox', required: true }, false, null],
    [{ type: 'signature', required: true }, null, null],
    [{ type: 'date', required: true }, null, 'ext_forms.validation.required'],
  ] as [Partial<FormField>, unknown, string | null][])('%o with %o', (over, value, expected) => {
    expect(firstFailure(rulesFor(field(over), t), value)).toBe(expected)
  })
})

describe('start values', () => {
  it('takes given answers, then defaults, then the type start, and skips layout fields', () => {
    const fields: FormField[] = [
      field({ id: 'a', default_value: 'hello' }),
      field({ id: 'b', default_value: 'ignored' }),
      field({ id: 'c', type: 'checkbox' }),
      field({ id: 'd', type: 'switch' }),
      field({ id: 'e', type: 'checkbox_group' }),
      field({ id: 'f', type: 'select' }),
      field({ id: 'g', type: 'paragraph' }),
      field({ id: 'h', type: 'section_divider' }),
      field({ id: 'ext', type: 'ext_trades_job_number' }),
    ]
    expect(startValues(fields, { b: 'given' })).toEqual({ a: 'hello', b: 'given', c: false, d: false, e: [], f: null, ext: null })
  })
})

it('ticking and unticking one option leaves an empty list; a tick is never added twice', () => {
  expect(toggled(toggled([], 'x', true), 'x', false)).toEqual([])
  expect(toggled(['x'], 'x', true)).toEqual(['x'])
  expect(toggled(null, 'y', true)).toEqual(['y'])
})

it.each([
  [{ id: 1, name: 'Acme' }, 'Acme'],
  [{ id: 2, display_name: 'Dee' }, 'Dee'],
  [{ id: 3, first_name: 'Ann', last_name: 'Lee' }, 'Ann Lee'],
  [{ id: 4, name: '' }, '4'],
])('a picker hit is named %o -> %s', (record, name) => {
  expect(pickerHit(record).name).toBe(name)
})

describe('new fields and layouts', () => {
  it('a new field takes the defaults of its type and the width of the layout', () => {
    const dropdown = newField('select', 'Dropdown', 4, '2')!
    expect(dropdown.id).toMatch(/^field_[0-9a-z]{8}$/)
    expect(dropdown).toMatchObject({
      type: 'select',
      label: 'Dropdown',
      placeholder: '',
      help_text: '',
      required: false,
      order: 4,
      width: 'half',
      options: [{ value: 'option_1', label: 'Option 1' }],
      default_value: null,
      validation: {},
      props: {},
    })
    expect(newField('paragraph', 'Paragraph', 0, '1')).toMatchObject({ options: [], props: { content: '' }, width: 'full' })
    expect(newField('text_field', 'Text', 0, '3')!.width).toBe('third')
    expect(newField('ext_trades_job', 'Job', 0, '1')).toBeNull()
  })

  it.each([
    ['1', ['full', 'full', 'full']],
    ['2', ['half', 'full', 'full']],
    ['3', ['third', 'full', 'full']],
  ] as const)('layout %s gives widths %o, paragraphs and dividers full', (layout, widths) => {
    const fields = [field({ id: 'a' }), field({ id: 'b', type: 'paragraph' }), field({ id: 'c', type: 'section_divider', width: 'half' })]
    expect(withLayout(fields, layout).map((f) => f.width)).toEqual(widths)
  })

  it('the test run is wider for half and third widths', () => {
    expect(testDialogWidth([field({ width: 'full' })])).toBe(640)
    expect(testDialogWidth([field({ width: 'half' })])).toBe(900)
    expect(testDialogWidth([field({ width: 'half' }), field({ width: 'third' })])).toBe(1200)
  })
})

it.each([
  ['ext_trades_job_number', 'Job Number'],
  ['ext_workshop_plate', 'Plate'],
  ['ext_a_b__c', 'B C'],
])('the type %s reads %s', (type, name) => {
  expect(extensionTypeName(type)).toBe(name)
})

it.each([
  ['ann@example.com', true],
  ['ann.lee@mail.example.co', true],
  ['ann @example.com', false],
  ['ann@@example.com', false],
  ['ann@exa@mple.com', false],
  ['@example.com', false],
  ['ann@example', false],
  ['ann@.com', false],
  ['ann@example.', false],
])('the address %s can be added: %s', (address, ok) => {
  expect(validEmail(address)).toBe(ok)
})

it.each([
  [3, 3],
  ['4', 4],
  [0, 1],
  [-2, 1],
  ['', 1],
  ['abc', 1],
  [2.5, 1],
])('"Max submissions" %o counts as %d', (value, expected) => {
  expect(maxSubmissions(value)).toBe(expected)
})

it('a stored signature is shown only from inline PNG or JPEG data', () => {
  expect(showableImage('data:image/png;base64,iVBORw0=')).toBe('data:image/png;base64,iVBORw0=')
  expect(showableImage('data:image/jpeg;base64,/9j/')).toBe('data:image/jpeg;base64,/9j/')
  expect(showableImage('data:image/svg+xml;base64,PHN2Zz4=')).toBeNull()
  expect(showableImage('https://evil.example/track.png')).toBeNull()
  expect(showableImage({ image_data: 'x' })).toBeNull()
})
