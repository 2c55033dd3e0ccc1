// The contacts area's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useContactsLang = defineModuleTexts(
  'contacts',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
