import { describe, expect, it } from 'vitest'
import { emptyForm, formChanged, formOf, relativeAge, saveBody, snapshotOf, toggleTool, vaultLabel, type McpServer } from './mcpServers'

const ALL = ['a', 'b', 'c', 'd', 'e']

describe('tool selection', () => {
  it.each([
    ['switching one off from all', null, 'c', ['a', 'b', 'd', 'e']],
    ['switching it on again gives all back', ['a', 'b', 'd', 'e'], 'c', null],
    ['switching another off', ['a', 'b', 'd', 'e'], 'a', ['b', 'd', 'e']],
    ['switching on one of several off', ['b', 'd', 'e'], 'a', ['b', 'd', 'e', 'a']],
    ['the last one off leaves none', ['a'], 'a', []],
  ])('%s', (_case, selection, name, expected) => {
    expect(toggleTool(selection, ALL, name)).toEqual(expected)
  })
})

describe('relative times of calls', () => {
  const now = Date.parse('2026-03-10T12:00:00Z')
  const ago = (ms: number) => new Date(now - ms).toISOString()
  it.each([
    ['30 s', ago(30_000), { kind: 'justNow' }],
    ['59 s', ago(59_000), { kind: 'justNow' }],
    ['60 s', ago(60_000), { kind: 'minutes', n: 1 }],
    ['59 min', ago(59 * 60_000 + 59_000), { kind: 'minutes', n: 59 }],
    ['90 min', ago(90 * 60_000), { kind: 'hours', n: 1 }],
    ['23 h 59', ago(86_399_000), { kind: 'hours', n: 23 }],
    ['a day', ago(86_400_000), { kind: 'date', date: new Date(now - 86_400_000) }],
    ['no time', null, null],
    ['garbage', 'yesterday', null],
  ])('%s', (_case, when, expected) => {
    expect(relativeAge(when, now)).toEqual(expected)
  })
})

const OAUTH_SERVER: McpServer = {
  id: 'mcp-4',
  name: 'crm',
  endpoint_url: 'https://crm.example.com/mcp',
  transport_type: 'streamable_http',
  auth_type: 'oauth2',
  vault_entry_id: null,
  status: 'active',
  oauth_token: true,
  data: {
    oauth: {
      authorization_endpoint: 'https://a',
      token_endpoint: 'https://t',
      client_id: 'c',
      scopes: ['read', 'write'],
      expires_at: '2026-01-01T00:00:00Z',
    },
  },
}

describe('what a save sends', () => {
  it('oauth2: no vault entry, scopes split, no token fields, and the secret only when typed', () => {
    const form = { ...formOf(OAUTH_SERVER), vault_entry_id: 've-1', scopes: '  read \n write  admin ' }
    expect(saveBody(form)).toEqual({
      name: 'crm',
      endpoint_url: 'https://crm.example.com/mcp',
      transport_type: 'streamable_http',
      auth_type: 'oauth2',
      vault_entry_id: null,
      data: {
        oauth: { authorization_endpoint: 'https://a', token_endpoint: 'https://t', client_id: 'c', scopes: ['read', 'write', 'admin'] },
      },
    })
    expect(saveBody({ ...form, client_secret: 'typed' }).data).toEqual({
      oauth: {
        authorization_endpoint: 'https://a',
        token_endpoint: 'https://t',
        client_id: 'c',
        scopes: ['read', 'write', 'admin'],
        client_secret: 'typed',
      },
    })
  })

  it('other authentications: the vault entry and no data', () => {
    const body = saveBody({ ...emptyForm(), name: 'x', endpoint_url: 'https://x', auth_type: 'api_key', vault_entry_id: 've-2' })
    expect(body).toEqual({
      name: 'x',
      endpoint_url: 'https://x',
      transport_type: 'streamable_http',
      auth_type: 'api_key',
      vault_entry_id: 've-2',
    })
  })

  it.each([
    ['a new form without an address', { name: 'x' }, true, false],
    ['a new form with name and address', { name: 'x', endpoint_url: 'https://x' }, true, true],
    ['an existing form as loaded', {}, false, false],
    ['an existing form edited', { name: 'other' }, false, true],
  ])('changed: %s', (_case, edits, isNew, expected) => {
    const loaded = isNew ? emptyForm() : formOf(OAUTH_SERVER)
    expect(formChanged({ ...loaded, ...edits }, snapshotOf(loaded), isNew)).toBe(expected)
  })

  it('labels vault entries by host, else type, else the fallback', () => {
    expect(vaultLabel({ label: 'A', hostname: 'h.example', record_type: 'api_key' }, 'credential')).toBe('A (h.example)')
    expect(vaultLabel({ label: 'B', hostname: null, record_type: 'api_key' }, 'credential')).toBe('B (api_key)')
    expect(vaultLabel({ label: 'C' }, 'credential')).toBe('C (credential)')
  })
})
