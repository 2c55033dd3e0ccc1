// Project boards' own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useTaskManagerLang = defineModuleTexts(
  'task_manager',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
