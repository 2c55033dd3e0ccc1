// The live view's own texts (under `ext_browser_tab`), one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useLiveViewLang = defineModuleTexts(
  'browser_tab_live',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
