import { describe, expect, it } from 'vitest'
import { addressRows, subdomainsToSave } from './domainRules'

describe('custom domain addresses', () => {
  it('offers the blog only when installed, and one row per landing page', () => {
    expect(addressRows(false, [{ id: 4, name: 'Sale' }]).map((r) => r.key)).toEqual(['app', 'landing_page_4'])
    expect(addressRows(true, []).map((r) => r.key)).toEqual(['app', 'blog'])
  })

  it('sends trimmed, lower-cased labels and leaves blank ones out', () => {
    const rows = addressRows(true, [{ id: 4, name: 'Sale' }])
    expect(subdomainsToSave({ app: ' Shop ', blog: '   ', landing_page_4: 'Sale', stray: 'x' }, rows)).toEqual({
      app: 'shop',
      landing_page_4: 'sale',
    })
  })
})
