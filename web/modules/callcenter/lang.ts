// The call centre's texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useCallCenterLang = defineModuleTexts(
  'callcenter',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
