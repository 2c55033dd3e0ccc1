import { describe, expect, it } from 'vitest'
import {
  agentEndpoint,
  archiveKeyOf,
  centsOf,
  exampleRequest,
  groupLabel,
  isHttpsAddress,
  pageCount,
  pageOf,
  readArchive,
  scopeGroups,
  searchGroups,
  tokenPreview,
  writeArchive,
} from './apiRules'

const SCOPES = [
  { key: 'time_entries:read', description: 'Read time entries' },
  { key: 'contacts:write', description: 'Change contacts' },
  { key: 'agent-tasks:run', description: 'Start agent tasks' },
  { key: 'contacts:read', description: 'Read contacts' },
  { key: 'files', description: 'Upload files' },
]

describe('scope groups', () => {
  it('group by resource under a readable label, sorted by label', () => {
    expect(scopeGroups(SCOPES).map((g) => [g.label, g.scopes.map((s) => s.key)])).toEqual([
      ['Agent tasks', ['agent-tasks:run']],
      ['Contacts', ['contacts:write', 'contacts:read']],
      ['Files', ['files']],
      ['Time entries', ['time_entries:read']],
    ])
    expect(groupLabel('a_b-c')).toBe('A b c')
    expect(scopeGroups([{ key: '' }, null as never])).toEqual([])
  })

  it.each([
    ['  CONTACTS ', [['Contacts', ['contacts:write', 'contacts:read']]]],
    ['upload', [['Files', ['files']]]],
    [
      ':read',
      [
        ['Contacts', ['contacts:read']],
        ['Time entries', ['time_entries:read']],
      ],
    ],
    ['nothing like it', []],
  ])('a search for %j keeps %j', (search, expected) => {
    expect(searchGroups(scopeGroups(SCOPES), search).map((g) => [g.label, g.scopes.map((s) => s.key)])).toEqual(expected)
  })
})

describe('the keys pager', () => {
  const keys = Array.from({ length: 25 }, (_, i) => i + 1)
  it.each([
    [1, [1, 10]],
    [3, [21, 25]],
    [9, [21, 25]],
    [0, [1, 10]],
  ])('page %d runs from %j', (page, [first, last]) => {
    const shown = pageOf(keys, page)
    expect([shown[0], shown.at(-1)]).toEqual([first, last])
  })
  it('counts pages, never fewer than one', () => {
    expect([pageCount(25), pageCount(10), pageCount(0)]).toEqual([3, 1, 1])
  })
})

describe('archived keys', () => {
  it('are kept apart per workspace and user', () => {
    const store = new Map<string, string>()
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) }
    writeArchive(storage, archiveKeyOf('acme.test', 7), [3, 3, 'k-9'])
    expect(readArchive(storage, archiveKeyOf('acme.test', 7))).toEqual([3, 'k-9'])
    expect(readArchive(storage, archiveKeyOf('globex.test', 7))).toEqual([])
    expect(readArchive(storage, archiveKeyOf('acme.test', 12))).toEqual([])
    expect(archiveKeyOf('acme.test', 7)).toBe('vask-archived-api-keys:acme.test:7')
  })
  it('ignore what cannot be read', () => {
    for (const stored of ['{not json', '{"a":1}', '[null, {}, 5]']) {
      expect(readArchive({ getItem: () => stored }, 'k')).toEqual(stored === '[null, {}, 5]' ? [5] : [])
    }
  })
})

describe('addresses, amounts and labels', () => {
  it.each([
    ['https://hooks.acme.test/reply', true],
    ['http://hooks.acme.test/reply', false],
    ['/relative/path', false],
    ['javascript:alert(1)', false],
    [' https://x.test', false],
    ['', false],
  ])('%j is an https address: %j', (value, expected) => {
    expect(isHttpsAddress(value)).toBe(expected)
  })

  it.each([
    ['', null],
    ['25', 2500],
    ['12.5', 1250],
    ['1.005', 101],
    ['0,29', 29],
    ['12.344', 1234],
    ['-3', Number.NaN],
    ['1e3', Number.NaN],
  ])('%j dollars are %j cents', (typed, cents) => {
    expect(centsOf(typed)).toEqual(cents)
  })

  it('previews a token from its name, and points the example at the workspace', () => {
    expect(tokenPreview('Zapier')).toBe('vask_zapi••••')
    expect(tokenPreview('CI')).toBe('vask_ci••••')
    expect(agentEndpoint('https://127.0.0.1:8443/')).toBe('https://127.0.0.1:8443/api/agent')
    const example = exampleRequest('https://acme.test')
    expect(example).toContain('https://acme.test/api/agent')
    expect(example).toContain('Bearer YOUR_TOKEN')
    expect(example).toContain('X-Api-Key: YOUR_API_KEY')
  })
})
