// The events area's own texts (events list, settings, schedule block-off), one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useEventsLang = defineModuleTexts('events', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
