import { afterEach, describe, expect, it, vi } from 'vitest'
import CURRENCIES_DEFAULT, { CURRENCIES } from './currencies'
import { forwarderRegistrationFields } from './forwarderRegistrationFields'
import { regionalIndicatorFlag } from './regionalIndicator'

describe('currency table', () => {
  it('holds 119 unique ISO codes, USD, CAD and EUR first and then by code', () => {
    expect(CURRENCIES_DEFAULT).toBe(CURRENCIES)
    const codes = CURRENCIES.map((c) => c.code)
    expect(codes).toHaveLength(119)
    expect(new Set(codes).size).toBe(119)
    expect(codes.slice(0, 3)).toEqual(['USD', 'CAD', 'EUR'])
    const rest = codes.slice(3)
    expect(rest).toEqual([...rest].sort())
    for (const c of CURRENCIES) {
      expect(c.code).toMatch(/^[A-Z]{3}$/)
      expect([0, 2, 3]).toContain(c.decimal_digits)
      expect(c.name && c.symbol && c.symbol_native && c.name_plural).toBeTruthy()
      // a minor unit is named only where amounts have decimals
      if (c.decimal_digits === 0) expect(c.decimal_name, c.code).toBe('')
      else expect(c.decimal_name, c.code).not.toBe('')
    }
  })

  it.each([
    [
      'USD',
      {
        symbol: '$',
        name: 'US Dollar',
        symbol_native: '$',
        decimal_digits: 2,
        rounding: 0,
        name_plural: 'US dollars',
        decimal_name: 'Cents',
      },
    ],
    [
      'GBP',
      {
        symbol: '£',
        name: 'British Pound Sterling',
        symbol_native: '£',
        decimal_digits: 2,
        rounding: 0,
        name_plural: 'British pounds sterling',
        decimal_name: 'Pence',
      },
    ],
    ['JPY', { symbol: '¥', name: 'Japanese Yen', decimal_digits: 0, decimal_name: '' }],
    ['KWD', { decimal_digits: 3, rounding: 0 }],
    ['BHD', { decimal_digits: 3, rounding: 0 }],
    ['CHF', { decimal_digits: 2, rounding: 0.05 }],
  ])('%s reads %j', (code, fields) => {
    expect(CURRENCIES.find((c) => c.code === code)).toMatchObject({ code, ...fields })
  })

  it('cannot be changed by a caller', () => {
    expect(() => (CURRENCIES as unknown as unknown[]).push({})).toThrow()
    expect(() => Object.assign(CURRENCIES[0], { symbol: 'x' })).toThrow()
  })
})

describe('forwarder registration fields', () => {
  const general = ['iata_cargo_agent', 'fiata_id']
  it.each([
    ['gb', [...general, 'bifa']],
    ['GB', [...general, 'bifa']],
    [' us ', [...general, 'fmc_oti', 'tsa_iac']],
    ['NO', [...general, 'nhoLt']],
    ['ZZ', general],
    ['', general],
    [null, general],
    ['constructor', general],
    ['__proto__', general],
  ])('%j asks for %j', (code, keys) => {
    expect(forwarderRegistrationFields(code).map((f) => f.key)).toEqual(keys)
  })

  it('labels the fields, and a caller changing its copy changes no later answer', () => {
    const gb = forwarderRegistrationFields('gb')
    expect(gb).toEqual([
      { key: 'iata_cargo_agent', label: 'IATA cargo agent no.' },
      { key: 'fiata_id', label: 'FIATA ID' },
      { key: 'bifa', label: 'BIFA membership no.' },
    ])
    gb[2].label = 'changed'
    gb.pop()
    expect(forwarderRegistrationFields('GB')[2].label).toBe('BIFA membership no.')
  })
})

describe('flags', () => {
  afterEach(() => {
    vi.restoreAllMocks()
    vi.resetModules()
  })

  it.each([
    ['gb', '🇬🇧'],
    ['DE', '🇩🇪'],
    ['GBR', ''],
    ['G', ''],
    ['1A', ''],
    ['ÄB', ''],
    [null, ''],
    [42, ''],
  ])('the regional-indicator flag of %j is %j', (code, flag) => {
    expect(regionalIndicatorFlag(code)).toBe(flag)
  })

  /** A canvas whose drawn pixels are the given RGBA values (the rest transparent). */
  function canvasDrawing(pixels: number[][] | 'throws' | 'no context') {
    const context = {
      font: '',
      textBaseline: '',
      fillText: vi.fn(),
      getImageData: () => {
        if (pixels === 'throws') throw new Error('tainted')
        const data = new Uint8ClampedArray(20 * 20 * 4)
        ;(pixels as number[][]).forEach((p, i) => data.set(p, i * 4))
        return { data }
      },
    }
    return vi
      .spyOn(HTMLCanvasElement.prototype, 'getContext')
      .mockImplementation((() => (pixels === 'no context' ? null : context)) as unknown as HTMLCanvasElement['getContext'])
  }

  it.each([
    ['a coloured pixel', '🇬🇧', [[200, 16, 46, 255]]],
    [
      'grey letters only',
      '',
      [
        [90, 90, 90, 255],
        [0, 0, 0, 255],
      ],
    ],
    ['a colour that is not drawn', '', [[200, 16, 46, 0]]],
    ['a failing canvas', '', 'throws'],
    ['no 2D context', '', 'no context'],
  ] as const)('with %s, the page flag of "gb" is %j', async (_case, flag, pixels) => {
    canvasDrawing(pixels as never)
    const { flagEmoji } = await import('./useCountries')
    expect(flagEmoji('gb')).toBe(flag)
    expect(flagEmoji('GBR')).toBe('')
  })

  it('tests the glyphs once per page and keeps the answer', async () => {
    const getContext = canvasDrawing([[200, 16, 46, 255]])
    const { useCountries } = await import('./useCountries')
    const { flagEmoji } = useCountries()
    expect([flagEmoji('FR'), flagEmoji('de'), flagEmoji('x'), flagEmoji('JP')]).toEqual(['🇫🇷', '🇩🇪', '', '🇯🇵'])
    expect(getContext).toHaveBeenCalledTimes(1)
  })
})
