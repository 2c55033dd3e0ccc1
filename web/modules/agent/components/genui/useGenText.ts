// The text a generated view shows for a key: a translation, else the
// result's own `lang` table, else the key itself.
import { useI18n } from 'vue-i18n'
import { lookupText } from '../../lib/genUI'

export function useGenText() {
  const { t, te, locale } = useI18n()
  const translate = (key: string) => (te(key) ? t(key) : null)
  return {
    locale,
    text: (key: unknown, lang: unknown, langFirst = false) => lookupText(key, lang, translate, langFirst),
  }
}
