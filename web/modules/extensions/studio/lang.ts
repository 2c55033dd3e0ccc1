// The extension studio's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useExtensionStudioLang = defineModuleTexts(
  'extension_studio',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
