// The extension builder's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useExtensionBuilderLang = defineModuleTexts(
  'extension_builder',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)

export const ensureExtensionBuilderLang = useExtensionBuilderLang
