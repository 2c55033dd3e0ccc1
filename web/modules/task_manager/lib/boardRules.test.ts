import { describe, expect, it } from 'vitest'
import { i18n, mergeExtensionMessages } from '@core/i18n'
import enUS from '../lang/en-US.json'
import {
  allowedExtensionChoice,
  avatarColor,
  cardLabelColor,
  columnIdFrom,
  commentTime,
  initials,
  labelChoices,
  labelOnEnter,
  ofProject,
  openCards,
  personOf,
  plainText,
  progressOf,
  safeImage,
  templateBaseName,
} from './boardRules'

// The English catalogue, so each case reads as the user sees it.
mergeExtensionMessages(enUS)
const t = (key: string, values?: Record<string, unknown>) => i18n.global.t(key, values ?? {})

describe('project list rules', () => {
  it.each([
    [{ id: 1, progress: { percent: 40, total: 5, done: 2 } }, '2/5 (40%)', 'warning'],
    [{ id: 1, cards_count: 4, completed_cards_count: 3 }, '3/4 (75%)', 'primary'],
    [{ id: 1, progress: { total: 2, done: 2 } }, '2/2 (100%)', 'success'],
    [{ id: 1, cards_count: 0 }, 'No cards', 'grey'],
  ])('progress of %j', (project, text, color) => {
    expect([progressOf(project, t).text, progressOf(project, t).color]).toEqual([text, color])
  })

  it.each([
    ['Onboarding (Template)', 'Onboarding'],
    ['Launch  (TEMPLATE)  ', 'Launch'],
    ['Template checklist', 'Template checklist'],
  ])('a template named %j starts a project named %j', (name, base) => {
    expect(templateBaseName(name)).toBe(base)
  })
})

describe('colours and initials', () => {
  it('picks avatar and label colours from the character codes', () => {
    // "7" is 55: 55 % 8 = 7
    expect(avatarColor(7)).toBe('#3949AB')
    expect(avatarColor('7')).toBe(avatarColor(7))
    expect(cardLabelColor('a', { color: '#123456' })).toBe('#123456')
    // "a" is 97: 97 % 8 = 1
    expect(cardLabelColor('a')).toBe('#42a5f5')
  })

  it.each([
    ['Grace Owner', 'GO'],
    ['Ada Lovelace Byron', 'AB'],
    ['cher', 'CH'],
    ['', '??'],
    [null, '??'],
  ])('initials of %j are %s', (name, text) => {
    expect(initials(name)).toBe(text)
  })
})

describe('board rules', () => {
  it('counts cards open unless closed by status or in done', () => {
    const cards = [
      { id: 1, column: 'todo' },
      { id: 2, column: 'done' },
      { id: 3, column: 'todo', status: 'completed' },
      { id: 4, column: 'in_progress', status: 'skipped' },
      { id: 5, column: 'review', status: 'failed' },
    ]
    expect(openCards(cards).map((c) => c.id)).toEqual([1, 5])
  })

  it('makes a column id from its name and a description into plain text', () => {
    expect(columnIdFrom('  Needs   Review ')).toBe('needs_review')
    expect(plainText('<p>Hello <b>there</b></p>\n  <p>again</p><img src=x onerror=alert(1)>')).toBe('Hello there again')
  })

  it('keeps only http(s) or same-origin pictures', () => {
    expect(safeImage('https://cdn.example.test/a.png')).toBe('https://cdn.example.test/a.png')
    expect(safeImage('/storage/a.png')).toBe(`${location.origin}/storage/a.png`)
    expect(safeImage('javascript:alert(1)')).toBeNull()
    expect(safeImage('data:image/png;base64,AAA')).toBeNull()
  })

  it('takes live records of this project only', () => {
    expect(ofProject({ project_id: 'pr-1' }, 'pr-1')).toBe(true)
    expect(ofProject({ project_id: 'pr-2' }, 'pr-1')).toBe(false)
    expect(ofProject(undefined, 'pr-1')).toBe(false)
  })

  it.each([
    [30_000, 'just now'],
    [5 * 60_000, '5m ago'],
    [3 * 3_600_000, '3h ago'],
    [2 * 86_400_000, '2d ago'],
  ])('a comment %i ms old reads %s', (age, text) => {
    const now = Date.UTC(2026, 5, 15, 12)
    expect(commentTime(new Date(now - age).toISOString(), t, now)).toBe(text)
  })
})

describe('labels and people of the card detail', () => {
  const labels = [
    { id: 'l1', name: 'Urgent' },
    { id: 'l2', name: 'Bug' },
    { id: 'l3', name: 'Bugfix' },
    ...Array.from({ length: 12 }, (_, i) => ({ id: `x${i}`, name: `Extra ${i}` })),
  ]
  const names = (list: { name: string }[]) => list.map((l) => l.name)

  it.each([
    ['', ['Urgent', 'Bug', 'Bugfix', ...Array.from({ length: 9 }, (_, i) => `Extra ${i}`)], false],
    ['   ', ['Urgent', 'Bug', 'Bugfix', ...Array.from({ length: 9 }, (_, i) => `Extra ${i}`)], false],
    ['urg', ['Urgent'], true],
    ['BUG', ['Bug', 'Bugfix'], false],
    ['Design', [], true],
  ])('for %j offers %j, creating: %s', (text, shown, canCreate) => {
    const choices = labelChoices(labels, text)
    expect([names(choices.shown), choices.canCreate]).toEqual([shown, canCreate])
  })

  it.each([
    ['', null],
    ['  ', null],
    ['urg', { toggle: 'l1' }],
    ['bug', { toggle: 'l2' }],
    ['  Design ', { create: 'Design' }],
    ['Extra', { create: 'Extra' }],
  ])('Enter on %j does %j', (text, done) => {
    const action = labelOnEnter(labels, text)
    const shown = action && 'toggle' in action ? { toggle: action.toggle.id } : action
    expect(shown).toEqual(done)
  })

  it('reads a team member under either field names', () => {
    expect(personOf({ id: 7, name: 'Ada Staff', email: 'ada@acme.test' })).toEqual({ id: 7, name: 'Ada Staff', email: 'ada@acme.test' })
    expect(personOf({ user_id: 8, full_name: 'Sam Staff' })).toEqual({ id: 8, name: 'Sam Staff', email: '' })
  })
})

describe('allowed extensions in the settings', () => {
  it.each([
    [
      'its own name',
      { extension_id: 'ext_crm', name: 'CRM' },
      undefined,
      { id: 'ext_crm', name: 'CRM', icon: 'mdi-puzzle-outline', color: 'grey' },
    ],
    [
      'the label without a name',
      { extension_id: 'ext_crm', label: 'Customers' },
      undefined,
      { id: 'ext_crm', name: 'Customers', icon: 'mdi-puzzle-outline', color: 'grey' },
    ],
    [
      'the id less "ext_" without either',
      { extension_id: 'ext_crm' },
      undefined,
      { id: 'ext_crm', name: 'crm', icon: 'mdi-puzzle-outline', color: 'grey' },
    ],
    [
      '"id" when there is no extension id',
      { id: 'ext_notes', name: ' ' },
      undefined,
      { id: 'ext_notes', name: 'notes', icon: 'mdi-puzzle-outline', color: 'grey' },
    ],
    [
      'the library entry, then the manifest',
      { extension_id: 'ext_crm', manifest: { color: '#123456' } },
      { id: 'ext_crm', name: 'CRM Pro', manifest: { icon: 'mdi-account' } },
      { id: 'ext_crm', name: 'CRM Pro', icon: 'mdi-account', color: '#123456' },
    ],
    [
      'the record before its library entry',
      { extension_id: 'ext_crm', icon: 'mdi-star', color: 'red' },
      { id: 'ext_crm', icon: 'mdi-x', color: 'blue' },
      { id: 'ext_crm', name: 'crm', icon: 'mdi-star', color: 'red' },
    ],
  ])('takes %s', (_, record, library, shown) => {
    expect(allowedExtensionChoice(record, library)).toEqual(shown)
  })
})
