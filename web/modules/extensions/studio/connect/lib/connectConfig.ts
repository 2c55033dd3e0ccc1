// What the connection view hands an outside client: the configuration per
// client, its set-up steps and the one-off terminal command. The npx-run
// entry and the development-host rule are the ones the workspace's own
// connection settings use, so one server is never given two forms.
import { settings } from '@core/config/settings'
import {
  CONFIG_LOCATIONS,
  configText,
  npxEntry,
  type AgentCredentials,
  type ConfigOptions,
  type OperatingSystem,
} from '@modules/connect_agent/lib/agentClients'
import type { StudioClientId } from './studioClients'

export const SANDBOX_KEY = 'vask-sandbox'

/** The operating system from a user agent: mac, windows, else linux. */
export function studioOs(userAgent: string | null | undefined): OperatingSystem {
  const agent = String(userAgent ?? '').toLowerCase()
  if (agent.includes('mac')) return 'macos'
  if (agent.includes('win')) return 'windows'
  return 'linux'
}

const WORK_FOLDER: Record<OperatingSystem, string> = {
  macos: '/Users/YOUR_USERNAME/vask-extensions',
  windows: ['C:', 'Users', 'YOUR_USERNAME', 'vask-extensions'].join('\\'),
  linux: '/home/YOUR_USERNAME/vask-extensions',
}

const json = (value: unknown) => JSON.stringify(value, null, 2)

/** The configuration text for one client, two-space JSON. */
export function studioConfigText(
  client: StudioClientId,
  creds: AgentCredentials,
  where: { os: OperatingSystem; developmentHost: boolean },
): string {
  const options: ConfigOptions = { serverKey: SANDBOX_KEY, alwaysApiKey: true, ...where }
  const headers = { Authorization: `Bearer ${creds.token}`, 'X-Api-Key': creds.api_key ?? '' }
  switch (client) {
    case 'cursor':
      return json({ mcpServers: { [SANDBOX_KEY]: { url: creds.mcp_url, headers } } })
    case 'vscode':
      return configText('vscode', creds, options)
    case 'chatgpt':
      return json({ server_label: SANDBOX_KEY, server_url: creds.mcp_url, headers })
    case 'generic':
      return configText('generic', creds, options)
    case 'claude':
      return json({
        mcpServers: {
          [SANDBOX_KEY]: npxEntry(creds, options),
          filesystem: { command: 'npx', args: ['-y', settings.mcpFilesystemPackage, WORK_FOLDER[where.os]] },
        },
      })
  }
}

/** A text key with its values. */
export interface Text {
  key: string
  params?: Record<string, string | number>
}

const shortcut = (os: OperatingSystem) => ({
  settings: os === 'macos' ? '⌘,' : 'Ctrl+,',
  palette: os === 'macos' ? '⌘⇧P' : 'Ctrl+Shift+P',
})

const STEP_COUNT: Record<StudioClientId, number> = { claude: 4, chatgpt: 4, cursor: 3, vscode: 4, generic: 3 }

/** The numbered set-up steps of a client on the given system. */
export function setupSteps(client: StudioClientId, os: OperatingSystem): Text[] {
  const params = {
    ...shortcut(os),
    claudeFile: CONFIG_LOCATIONS.claude![os],
    cursorFile: CONFIG_LOCATIONS.cursor![os],
    cursorProject: '.cursor/mcp.json',
  }
  return Array.from({ length: STEP_COUNT[client] }, (_, i) => ({ key: `studioConnect.steps.${client}.${i + 1}`, params }))
}

const CA_EXPORT =
  'security find-certificate -a -c "Caddy Local Authority" -p /Library/Keychains/System.keychain > ~/.config/vask/caddy-root.pem'

/**
 * The one-off terminal command: the working folder, and against a local
 * development server the certificate folder, plus on macOS the export of
 * the local authority's certificate (the tool is macOS's own).
 */
export function setupCommand(os: OperatingSystem, developmentHost: boolean): string {
  if (!developmentHost) return 'mkdir -p ~/vask-extensions'
  const folders = 'mkdir -p ~/vask-extensions ~/.config/vask'
  return os === 'macos' ? `${folders} && ${CA_EXPORT}` : folders
}

const DAY = 86_400_000

/** Whole days until the credentials expire (rounded), or null without a date. */
export function expiryDays(expiresAt: string | null | undefined, now: number): number | null {
  const at = expiresAt ? Date.parse(expiresAt) : NaN
  return Number.isNaN(at) ? null : Math.round((at - now) / DAY)
}

/** How the expiry is shown: danger under 3 days, a warning up to 13, else plainly. */
export function expiryTone(days: number | null): 'error' | 'warning' | null {
  if (days === null) return null
  if (days < 3) return 'error'
  return days <= 13 ? 'warning' : null
}

export function expiryText(days: number): Text {
  if (days < 0) return { key: 'studioConnect.expiry.ago', params: { n: -days } }
  if (days === 0) return { key: 'studioConnect.expiry.today' }
  if (days === 1) return { key: 'studioConnect.expiry.tomorrow' }
  return { key: 'studioConnect.expiry.in', params: { n: days } }
}

export interface LastSeen {
  ever_seen?: boolean
  at?: string | null
}

/** When a client last reached the server, as a text. */
export function lastSeenText(seen: LastSeen | null | undefined, now: number): Text {
  const at = seen?.ever_seen && seen.at ? Date.parse(seen.at) : NaN
  if (Number.isNaN(at)) return { key: 'studioConnect.lastSeen.never' }
  const seconds = Math.max(0, (now - at) / 1000)
  if (seconds < 30) return { key: 'studioConnect.lastSeen.justNow' }
  if (seconds < 90) return { key: 'studioConnect.lastSeen.moments' }
  if (seconds < 3600) return { key: 'studioConnect.lastSeen.minutes', params: { n: Math.floor(seconds / 60) } }
  if (seconds < 86_400) return { key: 'studioConnect.lastSeen.hours', params: { n: Math.floor(seconds / 3600) } }
  return { key: 'studioConnect.lastSeen.days', params: { n: Math.floor(seconds / 86_400) } }
}
