// The mail area's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useMailLang = defineModuleTexts('mail', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
