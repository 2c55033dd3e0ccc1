import { describe, expect, it, vi } from 'vitest'
import { SUPPORTED_LOCALES } from '@core/i18n/locales'
import {
  TIME_ZONES,
  clampPad,
  clampPadding,
  colourToSend,
  confirmsDeletion,
  measurementKeys,
  fetchTermsDocument,
  footerLine,
  legalFieldsFor,
  legalLabel,
  languageOptions,
  packPercent,
  paddingDiffers,
  placementEffects,
  splashTextColour,
  styleColour,
  signInColours,
  pickedColour,
  timeZoneOptions,
  typedHexColour,
  uploadRefusal,
} from './generalRules'

describe('colours', () => {
  it.each([
    ['1e293b', '#1e293b'],
    ['  #1E293B ', '#1E293B'],
    ['1e293', null],
    ['#12345g', null],
    ['##123456', null],
    ['', null],
    [42, null],
  ])('typed %j saves %j', (typed, saved) => {
    expect(typedHexColour(typed)).toBe(saved)
  })

  it.each([
    ['#abc', '#fff', '#AABBCC'],
    ['red; background: url(x)', '#fff', '#fff'],
    [null, '#D9CCCC', '#D9CCCC'],
  ])('a style gets %j as %j', (value, fallback, expected) => {
    expect(styleColour(value, fallback)).toBe(expected)
  })

  it.each([
    ['#ffffff', '#000000'],
    ['#000000', '#ffffff'],
    ['#808080', '#000000'], // 0.502: just light
    ['#7f7f7f', '#ffffff'],
    ['#0f1c2e', '#ffffff'],
    ['rgb(0,0,0)', '#000000'],
    [undefined, '#000000'],
  ])('splash text on %j is %j', (background, text) => {
    expect(splashTextColour(background)).toBe(text)
  })

  it.each([
    ['#1E293BFF', '#1E293B'],
    ['#1e293b', '#1e293b'],
  ])('a picked %j is kept as %j', (picked, kept) => {
    expect(pickedColour(picked)).toBe(kept)
  })

  it.each([
    [{ login_bg_color: '#102b4e', login_card_color: '#000' }, '#1F3A5F', { app_bar_color: '#123456' }, ['#102B4E', '#000000', '#ffffff']],
    [{}, '#1F3A5F', { app_bar_color: '#123456' }, ['#1F3A5F', '#ffffff', '#000000']],
    [{ login_bg_color: 'url(x)' }, null, { app_bar_color: '#123456' }, ['#123456', '#ffffff', '#000000']],
    [{ login_card_color: 'red' }, '', {}, ['#D9CCCC', '#ffffff', '#000000']],
  ])('sign-in preview of %j with bar %j and sector %j', (tenant, bar, sector, [background, card, text]) => {
    expect(signInColours(tenant, bar, sector)).toEqual({ background, card, text })
  })
})

describe('logo padding and placement', () => {
  it.each([
    [5, 5],
    [-3, 0],
    [25, 20],
    ['7', 7],
    [4.6, 5],
    ['x', 0],
    [undefined, 0],
  ])('side %j clamps to %j', (value, expected) => {
    expect(clampPad(value)).toBe(expected)
  })

  it('saves only when a clamped side differs from the stored one', () => {
    const stored = { top: 5, right: 5, bottom: 5, left: 5 }
    expect(paddingDiffers(clampPadding({ top: 5, right: 5, bottom: 5, left: 5 }), stored)).toBe(false)
    expect(paddingDiffers(clampPadding({ top: 5, right: 5, bottom: 5, left: 99 }), { ...stored, left: 20 })).toBe(false)
    expect(paddingDiffers(clampPadding({ top: 6, right: 5, bottom: 5, left: 5 }), stored)).toBe(true)
    expect(paddingDiffers(clampPadding({}), {})).toBe(false)
  })

  it.each([
    ['app_icon', 0, 22],
    ['app_icon', undefined, 22],
    ['app_icon', 8, null],
    ['inline', 0, null],
  ])('placement %s with rounding %j sets rounding %j', (placement, radius, expected) => {
    const effects = placementEffects(placement, radius)
    expect(effects.radius).toBe(expected)
    expect(effects.padding).toEqual(placement === 'app_icon' ? { top: 5, right: 5, bottom: 5, left: 5 } : null)
  })
})

describe('language options', () => {
  const klingon = { locale: 'tlh', language_name: 'Klingon', native_name: 'tlhIngan Hol', level: 'platform' }

  it('lists the built-in locales first, then inherited packs with their level', () => {
    const options = languageOptions([klingon], [])
    expect(options.slice(0, SUPPORTED_LOCALES.length).map((o) => o.value)).toEqual([...SUPPORTED_LOCALES])
    expect(options.at(-1)).toEqual({ value: 'tlh', title: 'Klingon (tlhIngan Hol) [platform]' })
  })

  it('merges by locale: network over platform, the own completed pack over both', () => {
    const network = { ...klingon, language_name: 'Klingon N', level: 'network' }
    const own = [
      { locale: 'tlh', language_name: 'Klingon TNG', native_name: 'tlhIngan Hol', status: 'completed' },
      { locale: 'sw', language_name: 'Swahili', native_name: 'Kiswahili', status: 'building' },
    ]
    const packs = (inherited: (typeof klingon)[], mine = own) => languageOptions(inherited, mine).slice(SUPPORTED_LOCALES.length)
    expect(packs([klingon, network], [])).toEqual([{ value: 'tlh', title: 'Klingon N (tlhIngan Hol) [network]' }])
    expect(packs([network, klingon])).toEqual([{ value: 'tlh', title: 'Klingon TNG (tlhIngan Hol)' }])
  })

  it('leaves out a pack whose locale could not travel in a path', () => {
    expect(languageOptions([{ ...klingon, locale: '../x' }], [])).toHaveLength(SUPPORTED_LOCALES.length)
  })
})

describe('other rules', () => {
  it('keeps a time zone outside the list as an extra option', () => {
    expect(timeZoneOptions('Europe/London')).toHaveLength(TIME_ZONES.length)
    expect(timeZoneOptions('Europe/Berlin').at(-1)).toEqual({ value: 'Europe/Berlin', title: 'Europe/Berlin' })
    expect(timeZoneOptions(null)).toHaveLength(24)
  })

  it.each([
    [50, 200, 25],
    [1, 3, 33],
    [2, 3, 67],
    [5, 0, 0],
    [null, null, 0],
  ])('progress %j of %j is %j %', (translated, total, percent) => {
    expect(packPercent(translated, total)).toBe(percent)
  })

  const MB = 1024 * 1024
  it.each([
    [{ size: 3 * MB, type: 'image/png' }, 'icon', 'settings.general.iconTooLarge'],
    [{ size: 3 * MB, type: 'image/jpeg' }, 'logo', 'settings.general.logoTooLarge'],
    [{ size: 2 * MB, type: 'image/png' }, 'icon', null],
    [{ size: 10, type: 'image/jpeg' }, 'icon', 'settings.general.iconType'],
    [{ size: 10, type: 'image/svg+xml' }, 'logo', null],
    [{ size: 10, type: 'text/html' }, 'logo', 'settings.general.logoType'],
  ] as const)('%j as %s: %j', (file, kind, refusal) => {
    expect(uploadRefusal(file, kind)).toBe(refusal)
  })

  it.each([
    ['Delete My Account ', true],
    ['delete my account', true],
    ['delete  my account', false],
    ['delete my', false],
  ])('confirmation %j enables deletion: %j', (typed, enabled) => {
    expect(confirmsDeletion(typed)).toBe(enabled)
  })
})

describe('legal identifiers', () => {
  const field = (key: string, extra = {}) => ({ key, label_key: `legal.${key}`, ...extra })
  const set = {
    groups: [
      { country_codes: ['GB'], fields: [field('vat_number'), field('registered_office', { multiline: true })] },
      { country_codes: ['DE', 'AT'], fields: [field('ust_id')] },
    ],
    fallback: { fields: [field('tax_id')] },
    universal: [field('phone'), field('website')],
  }

  it.each([
    ['GB', ['vat_number', 'registered_office', 'phone', 'website']],
    ['at', ['ust_id', 'phone', 'website']],
    ['FR', ['tax_id', 'phone', 'website']],
    ['', []],
    [null, []],
  ])('country %j shows %j', (code, keys) => {
    expect(legalFieldsFor(set, code).map((f) => f.key)).toEqual(keys)
  })

  it('labels from the texts, else from the key', () => {
    const t = (key: string) => `T:${key}`
    const te = (key: string) => key === 'legal.vat_number'
    expect([
      legalLabel(field('vat_number'), t, te),
      legalLabel(field('registered_office'), t, te),
      legalLabel({ key: 'tax__id_' }, t, te),
    ]).toEqual(['T:legal.vat_number', 'Registered Office', 'Tax Id'])
  })

  it('the footer line puts the office first on one line, skips contacts and blanks', () => {
    const fields = legalFieldsFor(set, 'GB')
    const values = { vat_number: ' GB1 ', registered_office: '1 Road\r\n\nLondon', phone: '+44', website: 'x' }
    expect(footerLine(fields, values, (f) => f.key)).toBe('registered_office: 1 Road, London  |  vat_number: GB1')
    expect(footerLine(fields, { vat_number: '  ' }, (f) => f.key)).toBe('')
  })
})

describe('terms document', () => {
  const answer = (body: unknown, status = 200) => vi.fn(async () => new Response(JSON.stringify(body), { status }))

  it('is fetched without credentials and read as plain texts', async () => {
    const fetcher = answer({ title: 'T', sections: [{ heading: 'H', body: '<b>x</b>' }, { heading: 3 }] })
    const doc = await fetchTermsDocument('https://terms.test/a.json', fetcher)
    expect(doc).toEqual({
      title: 'T',
      sections: [
        { heading: 'H', body: '<b>x</b>' },
        { heading: '', body: '' },
      ],
    })
    expect(fetcher).toHaveBeenCalledWith('https://terms.test/a.json', expect.objectContaining({ credentials: 'omit' }))
    const init = fetcher.mock.calls[0] as unknown as [string, RequestInit]
    expect(JSON.stringify(init[1].headers)).not.toMatch(/authorization/i)
  })

  it.each(['http://terms.test/a.json', 'javascript:alert(1)', 'nope', null])('refuses %j without fetching', async (url) => {
    const fetcher = answer({})
    await expect(fetchTermsDocument(url, fetcher)).rejects.toThrow()
    expect(fetcher).not.toHaveBeenCalled()
  })

  it('a refused fetch fails', async () => {
    await expect(fetchTermsDocument('https://terms.test/a.json', answer({}, 404))).rejects.toThrow(/404/)
  })
})

describe('screen colours and facts', () => {
  it.each([
    ['', null],
    ['  ', null],
    ['#1e293b', '#1E293B'],
    ['1e293b', '#1E293B'],
    ['#fff', '#FFFFFF'],
    ['red', undefined],
    ['#12345', undefined],
    ['url(x)', undefined],
  ])('typed %j sends %j', (typed, sent) => {
    expect(colourToSend(typed)).toBe(sent)
  })

  it.each([
    ['metric', undefined, ['metric', 'kilometres']],
    ['imperial', 'MILES', ['imperial', 'miles']],
    ['imperial', 'KM', ['imperial', 'kilometres']],
    [undefined, 'KM', null],
  ])('%j with %j reads %j', (system, radius, keys) => {
    const read = measurementKeys(system, radius)
    expect(read && read.map((k) => k.split('.').pop())).toEqual(keys)
  })
})
