import { describe, expect, it } from 'vitest'
import {
  SENSITIVE_KEYS,
  candidatesOf,
  canManage,
  copyKeysOf,
  fieldsFor,
  filterEntries,
  isSensitive,
  pathLocale,
  subtitleOf,
  usersOf,
  type Entry,
} from './vaultRules'

const entry = (over: Partial<Entry>): Entry => ({ id: 1, record_type: 'login', label: 'L', hostname: null, fields: {}, ...over })

describe('sensitive fields', () => {
  it('masks exactly the sixteen secret keys', () => {
    expect([...SENSITIVE_KEYS].sort()).toEqual(
      [
        'password',
        'note',
        'notes',
        'ssh_key',
        'seed_phrase',
        'cvv',
        'number',
        'api_key',
        'secret',
        'ssn',
        'pin',
        'passport_number',
        'license_number',
        'account_number',
        'sort_code',
        'key',
      ].sort(),
    )
    for (const plain of ['username', 'email', 'name', 'title', 'hostname', 'Password']) expect(isSensitive(plain)).toBe(false)
  })
})

describe('a row', () => {
  it.each([
    ['a login with only an e-mail', { email: 'a@b.c' }, ['email']],
    ['a full login', { username: 'u', email: 'e', password: 'p' }, ['username', 'email', 'password']],
    ['an API key with a secret', { api_key: 'k', secret: 's' }, ['api_key']],
    ['empty values', { username: '', password: '' }, []],
  ])('copies what %s holds', (_what, fields, keys) => {
    expect(copyKeysOf(entry({ fields }))).toEqual(keys)
  })

  it.each([
    ['the hostname first', { hostname: 'h.test', fields: { username: 'u' } }, 'h.test'],
    ['else the username', { fields: { email: 'e', username: 'u' } }, 'u'],
    ['else the e-mail', { fields: { email: 'e', title: 't' } }, 'e'],
    ['else the title', { fields: { title: 't', password: 'p' } }, 't'],
    ['never a secret', { fields: { password: 'p' } }, ''],
  ])('shows %s', (_what, over, text) => {
    expect(subtitleOf(entry(over))).toBe(text)
  })
})

describe('search and type filter', () => {
  const list = [
    entry({ id: 1, label: 'GitHub', hostname: 'github.com' }),
    entry({ id: 2, label: 'Relay', hostname: 'RELAY.example.com', record_type: 'api_key' }),
    entry({ id: 3, label: 'Bank card', record_type: 'card', fields: { name: 'github' } }),
  ]
  it.each([
    ['', null, [1, 2, 3]],
    ['GIT', null, [1]],
    ['relay.EX', null, [2]],
    ['  ', 'card', [3]],
    ['git', 'api_key', []],
  ])('"%s" with type %s keeps %j', (search, type, ids) => {
    expect(filterEntries(list, search, type).map((e) => e.id)).toEqual(ids)
  })
})

describe('vault rights and members', () => {
  it.each([
    [{ is_owner: true, role: null }, true],
    [{ is_owner: false, role: 'admin' }, true],
    [{ is_owner: false, role: 'editor' }, false],
    [{ is_owner: false, role: 'viewer' }, false],
  ])('%j may manage: %s', (over, may) => {
    expect(canManage({ id: 1, name: 'V', visibility: 'shared', ...over })).toBe(may)
  })

  it('never offers the current user, whatever the id type', () => {
    const users = [{ id: 7 }, { id: 8 }, { id: 12 }]
    expect(candidatesOf(users, '12').map((u) => u.id)).toEqual([7, 8])
  })

  it('reads the team answer as users or as the list itself', () => {
    expect(usersOf({ users: [{ id: 1 }] })).toEqual([{ id: 1 }])
    expect(usersOf([{ id: 2 }])).toEqual([{ id: 2 }])
    expect(usersOf({ data: 'x' })).toEqual([])
  })
})

describe('the editor', () => {
  it('gives one input per field of the type, keeping values the entry has', () => {
    expect(fieldsFor({ type: 'login', fields: ['username', 'password'] }, { password: 'p', stale: 'x' })).toEqual({
      username: '',
      password: 'p',
    })
    expect(fieldsFor(undefined)).toEqual({})
  })

  it.each([
    ['lt-LT', 'lt-LT'],
    ['zh-Hant-TW', 'zh-Hant-TW'],
    ['../en-US', null],
    ['en US', null],
    ['__proto__', null],
    [42, null],
  ])('takes locale %j for a path as %j', (locale, out) => {
    expect(pathLocale(locale)).toBe(out)
  })
})
