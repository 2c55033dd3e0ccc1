// The connection view's and the client dialog's texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useStudioConnectLang = defineModuleTexts(
  'extension_studio_connect',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
