import { describe, expect, it } from 'vitest'
import {
  calendarOf,
  canCreatePortal,
  compareVersions,
  failureText,
  platformOf,
  showUpdateBanner,
  syncedAgo,
  workspaceAddress,
} from './connectionRules'

const NOW = Date.parse('2026-03-01T12:00:00Z')
const ago = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString()

describe('relative sync times', () => {
  it.each([
    [0.5, { unit: 'now' }],
    [1, { unit: 'minutes', count: 1 }],
    [59, { unit: 'minutes', count: 59 }],
    [90, { unit: 'hours', count: 1 }],
    [60 * 24 - 1, { unit: 'hours', count: 23 }],
    [60 * 24 * 3 + 5, { unit: 'days', count: 3 }],
  ])('%s minutes ago', (minutes, expected) => {
    expect(syncedAgo(ago(minutes), NOW)).toEqual(expected)
  })

  it('has nothing to say without a valid time; a future time is now', () => {
    expect([syncedAgo(null, NOW), syncedAgo('soon', NOW), syncedAgo(ago(-10), NOW)]).toEqual([null, null, { unit: 'now' }])
  })
})

describe('calendars', () => {
  it('reads the record or its data, with defaults and a checked colour', () => {
    expect(calendarOf({ data: { id: 5, color: 'red' } })).toEqual({
      id: '5',
      name: 'Calendar',
      color: '#4285F4',
      provider: 'internal',
      is_default: false,
      last_synced_at: null,
    })
    expect(calendarOf({ id: 'g', name: 'Work', color: '#0B8043', provider: 'google', is_default: true })?.provider).toBe('google')
    expect(calendarOf({ name: 'no id' })).toBeNull()
  })
})

describe('failure texts', () => {
  const failure = (data: unknown) => ({ response: { data } })
  it.each([
    ['error first', failure({ error: 'Token expired', message: 'Other' }), 'Module text', 'Token expired'],
    ['then message', failure({ message: 'Xero is down' }), 'Module text', 'Xero is down'],
    ['an error object', failure({ error: { message: 'Nested' } }), null, 'Nested'],
    ['then the module text', failure({}), 'Module text', 'Module text'],
    ['then the fixed text', new Error('network'), null, 'Could not start the connection. Please try again.'],
  ])('%s', (_name, error, moduleText, expected) => {
    expect(failureText(error, moduleText, 'Could not start the connection. Please try again.')).toBe(expected)
  })
})

describe('versions and the update banner', () => {
  it.each([
    ['2.9.5', '2.10.0', -1],
    ['2.10.0', '2.10.0', 0],
    ['2.10', '2.10.0', 0],
    ['2.10.0-beta', '2.10.0', 0],
    ['v3', '2.99.99', 1],
    ['2.x.1', '2.0.0', 1],
  ])('%s against %s', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected)
  })

  it.each([
    ['an older desktop on macOS', { desktop: true, platform: 'mac' as const, installed: '2.9.5', latest: '2.10.0' }, true],
    ['the same version', { desktop: true, platform: 'win' as const, installed: '2.10.0', latest: '2.10.0' }, false],
    ['Linux, whatever the version', { desktop: true, platform: 'linux' as const, installed: '0.1.0', latest: '2.10.0' }, false],
    ['a plain browser', { desktop: false, platform: 'mac' as const, installed: '2.9.5', latest: '2.10.0' }, false],
    ['no version offered', { desktop: true, platform: 'mac' as const, installed: '2.9.5', latest: undefined }, false],
  ])('%s: %s', (_name, opts, expected) => {
    expect(showUpdateBanner(opts)).toBe(expected)
  })

  it('detects the platform from its text', () => {
    expect(['MacIntel', 'Win32', 'Linux x86_64', 'iPhone'].map(platformOf)).toEqual(['mac', 'win', 'linux', null])
  })
})

describe('the workspace address and portals', () => {
  it.each([
    [{ domain: 'acme.example', fqdn: 'x' }, null, 'page.test', 'acme.example'],
    [{ fqdn: 'acme.vask.test' }, null, 'page.test', 'acme.vask.test'],
    [{}, 'https://acme.test:8443/api', 'page.test', 'acme.test'],
    [{}, 'https://localhost/api', 'localhost', ''],
    [null, null, 'page.test', 'page.test'],
  ])('%j', (tenant, base, host, expected) => {
    expect(workspaceAddress(tenant, base, host)).toBe(expected)
  })

  it('offers "Create new" only with a module to install and room for it', () => {
    expect([canCreatePortal(1, 2, false), canCreatePortal(1, 2, true), canCreatePortal(0, 2, false), canCreatePortal(0, 0, true)]).toEqual([
      false,
      true,
      true,
      false,
    ])
  })
})
