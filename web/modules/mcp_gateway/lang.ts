// The MCP gateway's own texts, one file per locale.
import { defineModuleTexts } from '@core/i18n/moduleTexts'

export const useMcpGatewayLang = defineModuleTexts(
  'mcp_gateway',
  import.meta.glob(['./lang/*.json', '!./lang/_*.json', '!./lang/*.server.json']),
)
