import { describe, expect, it } from 'vitest'
import {
  auditTitle,
  defaultFieldSize,
  fieldsFromTemplate,
  isSignatureImage,
  newField,
  recipientColor,
  requiredCount,
  sourceFromDrop,
  submittedValues,
  type Recipient,
  type SigningField,
} from './envelopes'

const person = (id: string, role: Recipient['role']): Recipient => ({ id, name: id, email: `${id}@x.test`, role, status: 'pending' })

describe('fields', () => {
  it.each([
    ['signature', 20, 5],
    ['initials', 8, 4],
    ['date_signed', 15, 3],
    ['checkbox', 3, 3],
    ['email', 25, 3],
    ['stamp', 15, 3],
  ])('a new %s field is %i × %i', (type, width, height) => expect(defaultFieldSize(type)).toEqual({ width, height }))

  it('places new fields down the page, starting over after ten', () => {
    expect([0, 1, 9, 10, 11].map((n) => newField('text', 'r1', 2, n).y_percent)).toEqual([10, 16, 64, 10, 16])
    expect(newField('text', 'r1', 2, 3)).toMatchObject({
      page_number: 2,
      x_percent: 10,
      required: true,
      placeholder: null,
      display_order: 3,
    })
  })

  it('colours recipients by position, repeating after eight', () => {
    expect([recipientColor(0), recipientColor(1), recipientColor(8)]).toEqual(['#7C4DFF', '#2196F3', '#7C4DFF'])
  })
})

describe('templates by role', () => {
  const field = (recipient_role: string | null, display_order: number) => ({
    recipient_role,
    type: 'signature',
    page_number: 1,
    x_percent: 1,
    y_percent: 1,
    width_percent: 20,
    height_percent: 5,
    required: true,
    placeholder: null,
    font_size: null,
    display_order,
  })
  const template = { fields: [field('approver', 5), field(null, 6), field('signer', 7)] }

  it.each([
    ['an approver and a signer', [person('s', 'signer'), person('a', 'approver')], ['a', 's', 's']],
    ['only signers: the approver fields go to the first', [person('s1', 'signer'), person('s2', 'signer')], ['s1', 's1', 's1']],
    ['only a viewer: everything to the first recipient', [person('v', 'viewer')], ['v', 'v', 'v']],
    ['nobody: nothing is placed', [], []],
  ])('%s', (_what, recipients, want) => {
    const placed = fieldsFromTemplate(template, recipients)
    expect(placed.map((f) => f.recipient_id)).toEqual(want)
    expect(placed.map((f) => f.display_order)).toEqual(want.map((_x, i) => i))
    expect(placed.every((f) => !('recipient_role' in f))).toBe(true)
  })
})

describe('audit titles', () => {
  const messages: Record<string, string> = { 'ext_signatures.auditEvent.recipientAdded': 'Recipient added' }
  const title = (type: string) =>
    auditTitle(
      type,
      (k) => messages[k],
      (k) => k in messages,
    )
  it.each([
    ['recipient_added', 'Recipient added'],
    ['field_moved_twice', 'Field Moved Twice'],
    ['custom', 'Custom'],
  ])('%s → %s', (type, want) => expect(title(type)).toBe(want))
})

describe('the signer', () => {
  const f = (id: string, type: string, required = true): SigningField => ({
    id,
    type,
    required,
    page_number: 1,
    x_percent: 0,
    y_percent: 0,
    width_percent: 10,
    height_percent: 5,
  })
  const fields = [
    f('s1', 'signature'),
    f('s2', 'initials'),
    f('d', 'date_signed'),
    f('t', 'text'),
    f('o', 'text', false),
    f('c', 'checkbox', false),
  ]

  it.each([
    ['nothing filled: only the date counts', {}, 1],
    ['a signature and the text', { s1: 'data:image/png;base64,AA==', t: 'Ann' }, 3],
    ['an empty text is not filled', { s1: 'x', s2: 'y', t: '' }, 3],
    ['all', { s1: 'x', s2: 'y', t: 'Ann' }, 4],
  ])('counts required fields: %s', (_what, values, filled) => expect(requiredCount(fields, values)).toEqual({ filled, total: 4 }))

  it('sends every value but the pictures', () => {
    const values = { s1: 'data:image/png;base64,AA==', s2: 'data:image/png;base64,AA==', d: '1 May 2026', t: 'Ann', c: 'false' }
    expect(submittedValues(fields, values)).toEqual({ d: '1 May 2026', t: 'Ann', c: 'false' })
  })

  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/jpeg;base64,/9j/4AAQ', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
    ['javascript:alert(1)', false],
    ['https://x.test/a.png', false],
    [null, false],
  ])('shows %j as a signature: %s', (value, want) => expect(isSignatureImage(value)).toBe(want))
})

describe('explorer drops', () => {
  it.each([
    [
      { id: 'fi-2', name: 'march.pdf', type: 'file' },
      { source_file_id: 'fi-2', source_document_id: null, name: 'march.pdf' },
    ],
    [
      { id: 'd-4', name: '', type: 'document' },
      { source_file_id: null, source_document_id: 'd-4', name: null },
    ],
    [{ id: 'ff-1', name: 'Invoices', type: 'file_folder' }, null],
    [{ id: 'd-1', name: 'Contracts', type: 'folder' }, null],
    [{ id: 'd-1', name: 'Contracts', type: 'document_folder' }, null],
  ])('%j', (data, want) => expect(sourceFromDrop(data)).toEqual(want))
})
