// The reach-out tab's texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useReachoutLang = defineModuleTexts(
  'reachout',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
