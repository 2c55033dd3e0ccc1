// A two-letter country code as its flag: each letter shifted to its
// regional-indicator symbol. Every flag on the page is made here.
const REGIONAL_INDICATOR_OFFSET = 127397

/** The flag of a two-letter code in any letter case; empty for anything else. */
export function regionalIndicatorFlag(code: unknown): string {
  const upper = typeof code === 'string' ? code.toUpperCase() : ''
  if (!/^[A-Z]{2}$/.test(upper)) return ''
  return String.fromCodePoint(...[...upper].map((c) => c.charCodeAt(0) + REGIONAL_INDICATOR_OFFSET))
}
