// The agent task views' own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useTasksLang = defineModuleTexts('tasks', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
