// The outside AI clients a user can connect to the workspace's MCP server,
// and what each one is given: a configuration text to paste, or an install
// link. Secrets never go into a link or onto a command line: links carry
// header names with placeholders, and the npx configurations pass the
// token and key through environment variables that mcp-remote expands.
import { settings } from '@core/config/settings'
import { CURSOR_INSTALL_PREFIX } from '@core/bridge/openExternal'

export interface AgentCredentials {
  mcp_url: string
  token: string
  api_key?: string | null
  expires_at?: string | null
}

export type ClientId = 'claude' | 'openai' | 'gemini' | 'cursor' | 'vscode' | 'codex' | 'generic'
export type ClientKind = 'assistant' | 'developer'
export type OperatingSystem = 'macos' | 'windows' | 'linux'

export interface AgentClient {
  id: ClientId
  kind: ClientKind
  label: string
  icon: string
  logo: string
  monochrome: boolean
  signIn: 'oauth' | 'token'
  installLink: boolean
  /** Only the client panel offers it. */
  panelOnly?: boolean
}

export const CLIENTS: readonly AgentClient[] = [
  {
    id: 'claude',
    kind: 'assistant',
    label: 'Claude Desktop',
    icon: 'mdi-robot-outline',
    logo: '/images/clients/claude.svg',
    monochrome: false,
    signIn: 'oauth',
    installLink: false,
  },
  {
    id: 'openai',
    kind: 'assistant',
    label: 'ChatGPT',
    icon: 'mdi-chat-processing-outline',
    logo: '/images/clients/openai.svg',
    monochrome: true,
    signIn: 'oauth',
    installLink: false,
  },
  {
    id: 'gemini',
    kind: 'assistant',
    label: 'Gemini',
    icon: 'mdi-star-four-points-outline',
    logo: '/images/clients/gemini.svg',
    monochrome: false,
    signIn: 'oauth',
    installLink: false,
  },
  {
    id: 'cursor',
    kind: 'developer',
    label: 'Cursor',
    icon: 'mdi-cursor-default-outline',
    logo: '/images/clients/cursor.svg',
    monochrome: true,
    signIn: 'token',
    installLink: true,
  },
  {
    id: 'vscode',
    kind: 'developer',
    label: 'VS Code Copilot',
    icon: 'mdi-microsoft-visual-studio-code',
    logo: '/images/clients/vscode.svg',
    monochrome: false,
    signIn: 'token',
    installLink: true,
  },
  {
    id: 'codex',
    kind: 'developer',
    label: 'Codex',
    icon: 'mdi-console',
    logo: '/images/clients/openai.svg',
    monochrome: true,
    signIn: 'token',
    installLink: false,
    panelOnly: true,
  },
  {
    id: 'generic',
    kind: 'developer',
    label: 'Other MCP Client',
    icon: 'mdi-connection',
    logo: '/images/clients/generic.svg',
    monochrome: true,
    signIn: 'token',
    installLink: false,
  },
]

export const clientById = (id: string | null | undefined): AgentClient | null => CLIENTS.find((c) => c.id === id) ?? null

export const DEFAULT_SERVER_KEY = 'vask-workspace'
export const SITE_SERVER_KEY = 'vask-website'

/** Where each client keeps its configuration file. */
export const CONFIG_LOCATIONS: Partial<Record<ClientId, Record<OperatingSystem, string>>> = {
  claude: {
    macos: '~/Library/Application Support/Claude/claude_desktop_config.json',
    windows: ['%APPDATA%', 'Claude', 'claude_desktop_config.json'].join('\\'),
    linux: '~/.config/Claude/claude_desktop_config.json',
  },
  cursor: { macos: '~/.cursor/mcp.json', windows: ['%USERPROFILE%', '.cursor', 'mcp.json'].join('\\'), linux: '~/.cursor/mcp.json' },
  vscode: {
    macos: '~/Library/Application Support/Code/User/mcp.json',
    windows: ['%APPDATA%', 'Code', 'User', 'mcp.json'].join('\\'),
    linux: '~/.config/Code/User/mcp.json',
  },
  codex: { macos: '~/.codex/config.toml', windows: ['%USERPROFILE%', '.codex', 'config.toml'].join('\\'), linux: '~/.codex/config.toml' },
}

/** The operating system from the browser's platform: user-agent data, else the platform, else the user agent. */
export function detectOs(
  nav: { userAgentData?: { platform?: string }; platform?: string; userAgent?: string } | undefined,
): OperatingSystem {
  const platform = (nav?.userAgentData?.platform || nav?.platform || nav?.userAgent || '').toLowerCase()
  if (platform.includes('win')) return 'windows'
  if (platform.includes('linux') && !platform.includes('android')) return 'linux'
  return 'macos'
}

const LOOPBACK = /^(127(\.\d{1,3}){3}|\[::1\])$/

/**
 * Whether the workspace runs on a development host, whose certificate comes
 * from a local authority the outside client must be told to trust. Decided
 * from the workspace's own host: the page's host is the app's asset scheme
 * in the desktop. ".dev" is a public top-level domain, so it does not count.
 */
export function isDevelopmentHost(workspaceOrigin: string | null | undefined): boolean {
  let host: string
  try {
    host = new URL(String(workspaceOrigin)).hostname.toLowerCase()
  } catch {
    return false
  }
  return host === 'localhost' || LOOPBACK.test(host) || ['.local', '.localhost', '.test'].some((end) => host.endsWith(end))
}

const CA_FILE = ['.config', 'vask', 'caddy-root.pem']
const caPath = (os: OperatingSystem) => (os === 'windows' ? ['%USERPROFILE%', ...CA_FILE].join('\\') : ['~', ...CA_FILE].join('/'))

/**
 * How the texts are written: the settings section always writes both headers
 * (an empty key when there is none); the client panel leaves out a missing key.
 */
export interface ConfigOptions {
  serverKey: string
  alwaysApiKey: boolean
  developmentHost: boolean
  os: OperatingSystem
}

const json = (value: unknown) => JSON.stringify(value, null, 2)

function hasKey(creds: AgentCredentials, options: ConfigOptions): boolean {
  return options.alwaysApiKey || Boolean(creds.api_key)
}

function headersOf(creds: AgentCredentials, options: ConfigOptions): Record<string, string> {
  const headers: Record<string, string> = { Authorization: `Bearer ${creds.token}` }
  if (hasKey(creds, options)) headers['X-Api-Key'] = creds.api_key ?? ''
  return headers
}

/** The mcp-remote server entry of the npx-run clients; secrets only in its `env`. */
export function npxEntry(creds: AgentCredentials, options: ConfigOptions) {
  const args = ['-y', settings.mcpRemotePackage, creds.mcp_url, '--header', 'Authorization:${VASK_AUTH}']
  const env: Record<string, string> = { VASK_AUTH: `Bearer ${creds.token}` }
  if (hasKey(creds, options)) {
    args.push('--header', 'X-Api-Key:${VASK_API_KEY}')
    env.VASK_API_KEY = creds.api_key ?? ''
  }
  if (options.developmentHost) env.NODE_EXTRA_CA_CERTS = caPath(options.os)
  return { command: 'npx', args, env }
}

function codexText(creds: AgentCredentials, options: ConfigOptions): string {
  const key = JSON.stringify(options.serverKey)
  const lines = [`[mcp_servers.${key}]`, `url = ${JSON.stringify(creds.mcp_url)}`, '', `[mcp_servers.${key}.http_headers]`]
  lines.push(`Authorization = ${JSON.stringify(`Bearer ${creds.token}`)}`)
  if (creds.api_key) lines.push(`"X-Api-Key" = ${JSON.stringify(creds.api_key)}`)
  return lines.join('\n')
}

/** The text a user pastes into the client's configuration. */
export function configText(client: ClientId, creds: AgentCredentials, options: ConfigOptions): string {
  switch (client) {
    case 'vscode':
      return json({ mcp: { servers: { [options.serverKey]: { type: 'http', url: creds.mcp_url, headers: headersOf(creds, options) } } } })
    case 'generic':
      return json({ url: creds.mcp_url, headers: headersOf(creds, options) })
    case 'codex':
      return codexText(creds, options)
    default:
      return json({ mcpServers: { [options.serverKey]: npxEntry(creds, options) } })
  }
}

// What an install link's headers hold instead of the secrets; the client asks for them.
const LINK_HEADERS = { Authorization: 'Bearer ${env:VASK_ACCESS_TOKEN}', 'X-Api-Key': '${env:VASK_API_KEY}' }

function base64(text: string): string {
  return btoa(String.fromCharCode(...new TextEncoder().encode(text)))
}

/** The one-click install link of a client that has one; it carries no secret. */
export function installLink(client: ClientId, creds: AgentCredentials, serverKey: string): string | null {
  const headers: Record<string, string> = { Authorization: LINK_HEADERS.Authorization }
  if (creds.api_key) headers['X-Api-Key'] = LINK_HEADERS['X-Api-Key']
  if (client === 'cursor') {
    const query = new URLSearchParams({ name: serverKey, config: base64(JSON.stringify({ url: creds.mcp_url, headers })) })
    return CURSOR_INSTALL_PREFIX + query.toString()
  }
  if (client === 'vscode') {
    const config = JSON.stringify({ type: 'http', url: creds.mcp_url, headers })
    return `${settings.vscodeMcpInstall}?name=${encodeURIComponent(serverKey)}&config=${encodeURIComponent(config)}`
  }
  return null
}
