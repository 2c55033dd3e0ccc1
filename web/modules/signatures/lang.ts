// The signatures area's own texts, one file per locale; the signing view runs this loader too.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useSignaturesLang = defineModuleTexts(
  'signatures',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
