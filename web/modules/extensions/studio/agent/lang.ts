// The texts of the brief detail and the developer agent's chat, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useStudioAgentLang = defineModuleTexts('extension_studio_agent', import.meta.glob(['./lang/*.json', '!./lang/_*.json']))
