// The event's destination and arrival airports: how an airport is shown, its
// flag, and how the recommended airport and the destination follow the list.

export interface Airport {
  iata: string
  name: string
  city?: string | null
  country?: string | null
}
export interface Country {
  code: string
  name?: string | null
}
export interface Destination {
  recommended_airport: string
  destination_city: string
  destination_country: string
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim())

/** "Heathrow (LHR)", as the search offers it. */
export const airportOption = (a: Airport) => `${text(a.name) || text(a.iata)} (${text(a.iata).toUpperCase()})`

/** "Heathrow (LHR) — London, United Kingdom"; the dash only when a place is known. */
export function airportLabel(a: Airport): string {
  const where = [text(a.city), text(a.country)].filter(Boolean).join(', ')
  return where ? `${airportOption(a)} — ${where}` : airportOption(a)
}

/** Airports as the search answers them, each with a code; a bare list or one under `data`. */
export function airportsFrom(body: unknown): Airport[] {
  const list = Array.isArray(body) ? body : Array.isArray((body as { data?: unknown })?.data) ? (body as { data: unknown[] }).data : []
  return list
    .filter((a): a is Record<string, unknown> => !!a && typeof a === 'object' && text((a as Record<string, unknown>).iata) !== '')
    .map((a) => ({ iata: text(a.iata).toUpperCase(), name: text(a.name), city: text(a.city), country: text(a.country) }))
}

const byName = (country: string, countries: Country[]) => {
  const want = country.trim().toLowerCase()
  return want ? countries.find((c) => text(c.name).toLowerCase() === want) : undefined
}

/** The country as the country list writes it, when it names the same one. */
export const countryAsListed = (country: string | null | undefined, countries: Country[]) =>
  text(byName(text(country), countries)?.name) || text(country)

/** A country's flag from its code, or from its name through the country list. */
export function flagOf(country: string | null | undefined, countries: Country[]): string {
  const given = text(country)
  const code = (/^[A-Za-z]{2}$/.test(given) ? given : text(byName(given, countries)?.code)).toUpperCase()
  if (!/^[A-Z]{2}$/.test(code)) return ''
  return String.fromCodePoint(...[...code].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65))
}

/** The airport chosen as recommended: the destination becomes its city and country. */
export function recommend(airport: Airport, countries: Country[]): Destination {
  return {
    recommended_airport: airport.iata,
    destination_city: text(airport.city),
    destination_country: countryAsListed(airport.country, countries),
  }
}

/**
 * After the list changed: a recommended airport no longer in it (or none)
 * gives way to the first; otherwise only an empty city or country is filled
 * from the first airport.
 */
export function afterListChange(now: Destination, list: Airport[], countries: Country[]): Destination {
  const first = list[0]
  if (!first) return { ...now, recommended_airport: '' }
  if (!list.some((a) => a.iata === now.recommended_airport)) return recommend(first, countries)
  return {
    ...now,
    destination_city: now.destination_city.trim() ? now.destination_city : text(first.city),
    destination_country: now.destination_country.trim() ? now.destination_country : countryAsListed(first.country, countries),
  }
}
