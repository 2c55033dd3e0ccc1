// The brief wizard's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useStudioWizardLang = defineModuleTexts(
  'extension_studio_wizard',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
