// The agent browser's own texts (`ext_browser_tab`), one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useBrowserTabLang = defineModuleTexts(
  'browser_tab',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
