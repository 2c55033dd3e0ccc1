import { describe, expect, it } from 'vitest'
import { LOCKED_LOGO, presetFromQuery, safeColor, safeLogo, workspaceInitial } from './useWorkspaceConnect'

describe('connect screen presets from the route', () => {
  it.each([
    [
      { domain: 'Acme.Test', name: 'Acme' },
      { domain: 'acme.test', name: 'Acme' },
    ],
    [{ domain: 'acme.test' }, { domain: 'acme.test', name: 'acme.test' }],
    [
      { tenant: 'acme', host: 'vask.app' },
      { domain: 'acme.vask.app', name: 'acme.vask.app' },
    ],
    [{ tenant: 'acme.test' }, { domain: 'acme.test', name: 'acme.test' }],
    [{ tenant: 'acme' }, null],
    [{ domain: 'evil.test/x' }, null],
    [{}, null],
  ])('%j presets %j', (query, expected) => {
    const preset = presetFromQuery(query)
    if (expected === null) expect(preset).toBeNull()
    else expect(preset).toMatchObject(expected)
  })

  it('keeps only https logos and the placement the link names', () => {
    expect(presetFromQuery({ domain: 'acme.test', logo_url: 'https://cdn.acme.test/logo.png', logo_placement: 'app_icon' })).toMatchObject({
      logo_url: 'https://cdn.acme.test/logo.png',
      logo_placement: 'app_icon',
    })
    expect(presetFromQuery({ domain: 'acme.test', logo_url: 'javascript:alert(1)' })?.logo_url).toBeNull()
  })
})

describe('values painted from outside', () => {
  it.each([
    ['#1e88e5', '#1e88e5'],
    ['#abc', '#abc'],
    ['  #1E88E5 ', '#1E88E5'],
    ['rgb(30, 136, 229)', 'rgb(30, 136, 229)'],
    ['teal', 'teal'],
    ['red;background:url(x)', null],
    ['rgb(1,2,3) url(x)', null],
    ['expression(alert(1))', null],
    ['', null],
    [42, null],
  ])('colour %j gives %j', (value, expected) => {
    expect(safeColor(value)).toBe(expected)
  })

  it.each([
    ['https://acme.test/logo.png', 'https://acme.test/logo.png'],
    [LOCKED_LOGO, LOCKED_LOGO],
    ['http://acme.test/logo.png', null],
    ['data:image/svg+xml,<svg/>', null],
    ['/elsewhere.png', null],
    [null, null],
  ])('logo %j gives %j', (value, expected) => {
    expect(safeLogo(value)).toBe(expected)
  })

  it.each([
    [{ name: 'acme', domain: 'x.test' }, 'A'],
    [{ name: '', domain: 'globex.test' }, 'G'],
    [{ name: '', domain: '' }, '?'],
  ])('chip of %j starts with %s', (record, initial) => {
    expect(workspaceInitial({ id: 'i', protocol: 'https', addedAt: 0, ...record })).toBe(initial)
  })
})
