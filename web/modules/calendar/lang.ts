// The calendar area's own texts (calendars and the three meeting providers), one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useCalendarLang = defineModuleTexts(
  'calendars',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
