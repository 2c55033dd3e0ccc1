// The listeners' own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useListenersLang = defineModuleTexts(
  'ext_agent_listeners',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
