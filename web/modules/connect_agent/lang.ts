// The texts of the outside-agent connection pieces, one file per locale.
// They sit under the core catalogue's own keys (settings.connections,
// settings.connectAgent, network), so every area that shows a piece finds them.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useConnectAgentLang = defineModuleTexts(
  'connect_agent',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
