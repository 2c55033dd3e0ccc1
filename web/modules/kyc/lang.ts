// The identity-check texts, one file per locale: the contact tab's identity
// section and start dialog, and the identity-checks tab.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useKycLang = defineModuleTexts('kyc', import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']))
