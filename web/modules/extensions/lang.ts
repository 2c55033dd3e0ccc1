// The extension runtime's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useExtensionRuntimeLang = defineModuleTexts(
  'extensions',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
