import { beforeEach, describe, expect, it } from 'vitest'
import { keepSectorBrandingFor, readCachedSector, SECTOR_META_KEY, storeSectorBranding } from './sectorCache'

beforeEach(() => {
  localStorage.clear()
  delete window.__sector__
})

const cache = (value: unknown) => localStorage.setItem(SECTOR_META_KEY, JSON.stringify(value))

describe('sector branding cache', () => {
  it('merges the tenant’s branding over the page’s and names the workspace', () => {
    window.__sector__ = { id: 3, accent: 'teal' }
    storeSectorBranding('acme.test', { id: 3, name: 'Trades' })
    expect(window.__sector__).toEqual({ id: 3, accent: 'teal', name: 'Trades' })
    expect(readCachedSector()).toEqual({ workspace: 'acme.test', meta: { id: 3, accent: 'teal', name: 'Trades' } })
  })

  it('never carries one workspace’s branding into another', () => {
    cache({ workspace: 'acme.test', meta: { portal: 'network', id: 3 } })
    window.__sector__ = { portal: 'network', id: 3 }
    storeSectorBranding('globex.test', { id: 5 })
    expect(window.__sector__).toEqual({ id: 5 })
    expect(readCachedSector()).toEqual({ workspace: 'globex.test', meta: { id: 5 } })
  })

  it.each([
    ['the same workspace', { workspace: 'acme.test', meta: { id: 3 } }, true],
    ['another workspace', { workspace: 'globex.test', meta: { id: 5 } }, false],
    ['no named workspace', { id: 3, name: 'Trades' }, false],
  ])('keeps a cache made for %s: %s', (_case, cached, kept) => {
    cache(cached)
    window.__sector__ = { id: 1 }
    keepSectorBrandingFor('acme.test')
    expect(localStorage.getItem(SECTOR_META_KEY) !== null).toBe(kept)
    expect(window.__sector__ !== undefined).toBe(kept)
  })

  it('reads an unreadable cache as none', () => {
    localStorage.setItem(SECTOR_META_KEY, '{not json')
    expect(readCachedSector()).toBeNull()
  })
})
