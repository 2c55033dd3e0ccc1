import { describe, expect, it } from 'vitest'
import { cleanDomain, isWorkspaceHost, linkDomain, normaliseAddress, resolveTypedAddress } from './domain'

const PLATFORM = 'vask.app'

describe('typed workspace addresses', () => {
  it.each([
    ['acme', 'acme.vask.app'],
    ['  ACME  ', 'acme.vask.app'],
    ['Acme.Example.COM', 'acme.example.com'],
    ['https://acme.example.com/login?x=1', 'acme.example.com'],
    ['http://acme.example.com', 'acme.example.com'],
    ['HTTPS://Acme/path', 'acme.vask.app'],
    ['127.0.0.1:8443', '127.0.0.1:8443'],
    ['acme.test:8443/', 'acme.test:8443'],
    ['[::1]:8443', null],
    ['', null],
    ['   ', null],
    ['https://', null],
    ['acme.vask.app@evil.test', null],
    ['evil.test?x', null],
    ['evil.test#', null],
    ['evil.test\\@acme.vask.app', null],
    ['acme corp', null],
    ['acme.test:0', null],
    ['acme.test:65536', null],
    ['acme.test:80:81', null],
    ['-acme.test', null],
    ['acme..test', null],
    ['acme.test.', null],
    ['1.2.3', null],
    ['999.1.1.1', null],
    ['ftp://acme.test', null],
  ])('%j continues with %j', (typed, expected) => {
    const result = resolveTypedAddress(typed, PLATFORM)
    expect(result.domain).toBe(expected)
    // Only text that normalises to something but no plain host counts as a bad address.
    if (expected === null) expect('invalid' in result && result.invalid).toBe(normaliseAddress(typed, PLATFORM) !== null)
  })
})

describe('host validation of link and record domains', () => {
  it.each([
    ['acme.test', true],
    ['localhost', true],
    ['127.0.0.1:8443', true],
    ['[::1]', true],
    ['[::1]:443', true],
    ['xn--bcher-kva.example', true],
    ['a'.repeat(63) + '.test', true],
    ['a'.repeat(64) + '.test', false],
    ['ACME.test', false],
    ['acme.test/path', false],
    ['acme.test?q', false],
    ['user@acme.test', false],
    ['acme_test.com', false],
    ['[::1', false],
    ['[zz::1]', false],
    ['[::1]x', false],
    ['acme.test:', false],
    ['acme.test:08x', false],
  ])('%j is a workspace host: %s', (value, expected) => {
    expect(isWorkspaceHost(value)).toBe(expected)
  })

  it('lower-cases link domains before checking them', () => {
    expect(cleanDomain('  Acme.TEST ')).toBe('acme.test')
    expect(cleanDomain('Acme.test/evil')).toBeNull()
    expect(cleanDomain(42)).toBeNull()
  })
})

describe('domain named by a link', () => {
  it.each([
    [{ domain: 'acme.test', tenant: 'other', host: 'x.test' }, 'acme.test'],
    [{ tenant: 'acme', host: 'vask.app' }, 'acme.vask.app'],
    [{ tenant: 'acme.test' }, 'acme.test'],
    [{ tenant: 'acme.test', host: 'ignored.test' }, 'acme.test'],
    [{ tenant: 'acme' }, null],
    [{ host: 'vask.app' }, null],
    [{}, null],
  ])('%j gives %j', (params, expected) => {
    expect(linkDomain(params)).toBe(expected)
  })
})
