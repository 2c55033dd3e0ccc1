import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createServer, type Server } from 'node:http'
import { readFile } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import { dirname, join } from 'node:path'
import { currencySymbol, formatCurrency } from './currency'
import { getDialCode, getPhonePlaceholder } from './dialCodes'
import { flagEmoji, useCountryDisplay } from './useCountryDisplay'

describe('money', () => {
  it.each([
    [12.5, 'EUR', 2, 'EUR €12.50'],
    [12.5, undefined, 2, '12.50'],
    ['7', 'GBP', 2, 'GBP £7.00'],
    [1234.567, 'USD', 0, 'USD $1235'],
    [0, 'JPY', 2, 'JPY ¥0.00'],
    [3, 'CHF', 2, 'CHF 3.00'], // written only as its code: no symbol
    [null, 'EUR', 2, ''],
    ['', 'EUR', 2, ''],
    ['abc', 'EUR', 2, ''],
  ])('formatCurrency(%j, %j, %i) is %j', (amount, code, decimals, expected) => {
    expect(formatCurrency(amount, code, decimals)).toBe(expected)
  })

  it.each([
    ['eur', '€'],
    ['GBP', '£'],
    ['CHF', ''],
    ['NOTACODE', ''],
    [null, ''],
  ])('currencySymbol(%j) is %j', (code, symbol) => {
    expect(currencySymbol(code)).toBe(symbol)
  })
})

describe('dial codes and phone masks', () => {
  it.each([
    ['gb', '+44'],
    ['US', '+1'],
    ['ca', '+1'],
    ['KZ', '+7'],
    ['RU', '+7'],
    ['HK', '+852'],
    ['zz', null],
    ['', null],
    [null, null],
    ['constructor', null],
  ])('getDialCode(%j) is %j', (code, dial) => {
    expect(getDialCode(code)).toBe(dial)
  })

  it.each([
    ['GB', '#### ### ####'],
    ['us', '(###) ### - ####'],
    ['BR', '(##) #####-####'],
    ['SG', '#### ####'],
    ['ZZ', '#### ### ####'],
    [undefined, '#### ### ####'],
  ])('getPhonePlaceholder(%j) is %j', (code, mask) => {
    expect(getPhonePlaceholder(code)).toBe(mask)
  })
})

describe('country display', () => {
  it.each([
    ['gb', '🇬🇧'],
    ['DE', '🇩🇪'],
    ['G', ''],
    ['GBR', ''],
    ['1A', ''],
    [null, ''],
  ])('flagEmoji(%j) is %j', (code, flag) => {
    expect(flagEmoji(code)).toBe(flag)
  })

  it('names countries in the given language and lists them sorted by name', () => {
    const { countryName, allCountries } = useCountryDisplay('de')
    expect(countryName('de')).toBe('Deutschland')
    const all = allCountries()
    expect(all.length).toBeGreaterThanOrEqual(49)
    expect(all.find((c) => c.code === 'GB')).toEqual({ code: 'GB', name: 'Vereinigtes Königreich', flag: '🇬🇧' })
    const names = all.map((c) => c.name)
    expect(names).toEqual([...names].sort(new Intl.Collator('de').compare))
  })
})

describe('country subdivisions', () => {
  const asset = join(dirname(fileURLToPath(import.meta.url)), '../../public/data/country-subdivisions.json')
  let server: Server
  let requests = 0
  let failNext = 0

  beforeAll(async () => {
    server = createServer(async (req, res) => {
      requests++
      if (failNext > 0) {
        failNext--
        res.writeHead(503).end()
        return
      }
      if (req.url !== '/data/country-subdivisions.json') return void res.writeHead(404).end()
      res.writeHead(200, { 'content-type': 'application/json' }).end(await readFile(asset))
    })
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
    const { port } = server.address() as { port: number }
    ;(window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(`http://127.0.0.1:${port}/`)
  })
  afterAll(() => new Promise((resolve) => server.close(resolve)))
  beforeEach(() => {
    requests = 0
    vi.resetModules()
  })

  it('the page asset lists the ISO subdivisions of its eight countries', async () => {
    const table = JSON.parse(await readFile(asset, 'utf8'))
    const sizes = Object.fromEntries(
      Object.entries(table)
        .filter(([k]) => k !== '_note')
        .map(([k, v]) => [k, (v as unknown[]).length]),
    )
    expect(sizes).toEqual({ US: 52, CA: 13, AU: 8, GB: 4, MX: 32, BR: 27, IN: 36, DE: 16 })
    for (const [country, list] of Object.entries(table)) {
      if (country === '_note') continue
      for (const entry of list as Array<{ code: string; name: string }>) {
        expect(entry.code).toMatch(/^[A-Z0-9]{1,3}$/)
        expect(entry.name).not.toBe('')
      }
    }
  })

  it('fetches once for concurrent callers, in any letter case, with an empty list for other countries', async () => {
    const { getSubdivisions, preloadSubdivisions } = await import('./countrySubdivisions')
    const [us, gb, fr] = await Promise.all([getSubdivisions('us'), getSubdivisions('GB'), getSubdivisions('FR'), preloadSubdivisions()])
    expect(us).toHaveLength(52)
    expect(gb.map((s) => s.code)).toEqual(['ENG', 'NIR', 'SCT', 'WLS'])
    expect(fr).toEqual([])
    expect(await getSubdivisions('')).toEqual([])
    await getSubdivisions('DE')
    expect(requests).toBe(1)
  })

  it('a failed fetch logs, gives an empty list, and lets a later call fetch again', async () => {
    const { getSubdivisions } = await import('./countrySubdivisions')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    failNext = 1
    expect(await getSubdivisions('CA')).toEqual([])
    expect(warn).toHaveBeenCalledWith('[countrySubdivisions] failed to fetch', expect.anything())
    expect(await getSubdivisions('CA')).toHaveLength(13)
    expect(requests).toBe(2)
    warn.mockRestore()
  })
})
