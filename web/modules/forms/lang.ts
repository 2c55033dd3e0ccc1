// The forms area's own texts, one file per locale; the job views that show forms load them too.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useFormsLang = defineModuleTexts('forms', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
