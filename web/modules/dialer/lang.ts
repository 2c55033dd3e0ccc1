// The dialer's texts (`ext_dialer.*`), with those of the WhatsApp module's
// screens (`ext_whatsapp.*`), one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useDialerLang = defineModuleTexts(
  'ext_dialer',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
