// The texts of the studio's briefs: the dashboard and the brief tab.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useStudioBriefsLang = defineModuleTexts(
  'extension_studio_briefs',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
