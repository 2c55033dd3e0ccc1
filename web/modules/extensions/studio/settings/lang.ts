// The developer settings' own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useDevSettingsLang = defineModuleTexts('extension_studio_settings', import.meta.glob(['./lang/*.json']))
