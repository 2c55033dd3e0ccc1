// The to-do lists' own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useTodoListLang = defineModuleTexts(
  'todo_list',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
