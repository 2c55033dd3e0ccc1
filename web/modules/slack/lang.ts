// The Slack module's texts (`ext_slack.*`), one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useSlackLang = defineModuleTexts('ext_slack', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
