// The deals and hiring pipelines' own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useDealsLang = defineModuleTexts('deals', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
