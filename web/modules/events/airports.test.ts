import { describe, expect, it } from 'vitest'
import { afterListChange, airportLabel, airportsFrom, countryAsListed, flagOf, recommend, type Airport, type Destination } from './airports'

const COUNTRIES = [{ code: 'gb', name: 'United Kingdom' }, { code: 'IE', name: 'Ireland' }, { code: 'NL' }]
const LHR: Airport = { iata: 'LHR', name: 'Heathrow', city: 'London', country: 'United Kingdom' }
const DUB: Airport = { iata: 'DUB', name: 'Dublin', city: 'Dublin', country: 'IRELAND' }
const dest = (recommended_airport = '', destination_city = '', destination_country = ''): Destination => ({
  recommended_airport,
  destination_city,
  destination_country,
})

describe('airport labels and flags', () => {
  it.each([
    [LHR, 'Heathrow (LHR) — London, United Kingdom'],
    [{ iata: 'ZZZ', name: 'Strip', city: '', country: 'Chile' }, 'Strip (ZZZ) — Chile'],
    [{ iata: 'lis', name: '', city: null, country: null }, 'lis (LIS)'],
  ])('%o reads %s', (airport, label) => {
    expect(airportLabel(airport)).toBe(label)
  })

  it.each([
    ['United Kingdom', '🇬🇧'],
    ['ireland', '🇮🇪'],
    ['pt', '🇵🇹'],
    ['Atlantis', ''],
    ['', ''],
  ])('the flag of %s is "%s"', (country, flag) => {
    expect(flagOf(country, COUNTRIES)).toBe(flag)
  })

  it('writes a country as the list does when the names match, else as given', () => {
    expect(countryAsListed('IRELAND', COUNTRIES)).toBe('Ireland')
    expect(countryAsListed('Portugal', COUNTRIES)).toBe('Portugal')
  })

  it('keeps only airports with a code, from a bare list or under data', () => {
    expect(airportsFrom([{ iata: 'lhr', name: 'Heathrow' }, { name: 'No code' }, null]).map((a) => a.iata)).toEqual(['LHR'])
    expect(airportsFrom({ data: [DUB] })).toEqual([DUB])
    expect(airportsFrom({ message: 'nope' })).toEqual([])
  })
})

describe('the recommended airport and the destination', () => {
  it('choosing an airport takes its city and its country as listed', () => {
    expect(recommend(DUB, COUNTRIES)).toEqual(dest('DUB', 'Dublin', 'Ireland'))
  })

  it.each([
    ['none set: the first becomes recommended', dest('', 'Typed', 'Land'), [LHR, DUB], dest('LHR', 'London', 'United Kingdom')],
    ['the recommended one left the list', dest('JFK', 'New York', 'United States'), [DUB], dest('DUB', 'Dublin', 'Ireland')],
    ['still in the list: a typed destination stays', dest('DUB', 'Cork', 'Ireland'), [LHR, DUB], dest('DUB', 'Cork', 'Ireland')],
    ['still in the list: empty parts come from the first', dest('DUB', '', ''), [LHR, DUB], dest('DUB', 'London', 'United Kingdom')],
    ['an emptied list leaves no recommendation, the destination kept', dest('DUB', 'Dublin', 'Ireland'), [], dest('', 'Dublin', 'Ireland')],
  ])('%s', (_case, now, list, after) => {
    expect(afterListChange(now, list, COUNTRIES)).toEqual(after)
  })
})
