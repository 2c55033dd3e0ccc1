// Plural forms per locale. A plural message lists one form per category that
// whole numbers reach in that language, in the order zero, one, two, few, many,
// other (English "one | other", Slovene "one | two | few | other", Japanese a
// single form). The language's own rules pick the form.
import { SUPPORTED_LOCALES } from './locales'

const ORDER: Intl.LDMLPluralRule[] = ['zero', 'one', 'two', 'few', 'many', 'other']

/** The categories whole numbers reach in `locale`, in message order. */
export function pluralForms(locale: string): Intl.LDMLPluralRule[] {
  const rules = new Intl.PluralRules(locale)
  const seen = new Set<Intl.LDMLPluralRule>()
  // Every category of a whole number shows up below 200; millions ("many" in
  // French or Spanish) fall back to "other".
  for (let n = 0; n < 200; n++) seen.add(rules.select(n))
  return ORDER.filter((category) => seen.has(category))
}

/** vue-i18n's rule for `locale`: the index of the form for `choice` among `count` forms. */
export function pluralRule(locale: string): (choice: number, count: number) => number {
  const rules = new Intl.PluralRules(locale)
  const forms = pluralForms(locale)
  return (choice, count) => {
    const index = forms.indexOf(rules.select(Math.abs(choice)))
    const at = index === -1 ? forms.length - 1 : index
    return Math.min(at, count - 1)
  }
}

export const PLURAL_RULES: Record<string, (choice: number, count: number) => number> = Object.fromEntries(
  SUPPORTED_LOCALES.map((locale) => [locale, pluralRule(locale)]),
)
