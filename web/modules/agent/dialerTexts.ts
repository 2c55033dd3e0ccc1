// The voice agents' texts are the dialer module's (`ext_dialer.*`); the voice
// views load them for the current locale when they first show.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useDialerTexts = defineModuleTexts(
  'ext_dialer',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
