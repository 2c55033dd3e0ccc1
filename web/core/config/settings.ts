// Settings fixed when the page is built. Each can be overridden for a build
// through a VITE_ variable; the defaults are the product's own addresses.
const env = import.meta.env

function setting(value: string | undefined, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback
}

/** An address the page may call only over https; anything else is no address. */
export function httpsOnly(value: string): string {
  try {
    return new URL(value).protocol === 'https:' ? value : ''
  } catch {
    return ''
  }
}

/** A comma-separated list of STUN servers; TURN or other schemes are dropped. */
export function stunOnly(value: string): string[] {
  return value
    .split(',')
    .map((s) => s.trim())
    .filter((s) => /^stuns?:[^\s/?#]+$/i.test(s))
}

export const settings = Object.freeze({
  /** The platform's own workspace domain: a typed name without a dot goes under it. */
  workspaceDomain: setting(env.VITE_WORKSPACE_DOMAIN, 'vask.app'),
  /** The product's web site, where new workspaces are created. */
  siteUrl: setting(env.VITE_SITE_URL, 'https://vask.app'),
  docs: Object.freeze({
    product: setting(env.VITE_DOCS_URL, 'https://docs.vask.app'),
    wrenvo: setting(env.VITE_DOCS_WRENVO_URL, 'https://docs.wrenvo.com'),
    kaffora: setting(env.VITE_DOCS_KAFFORA_URL, 'https://docs.kaffora.com'),
    dispora: setting(env.VITE_DOCS_DISPORA_URL, 'https://docs.dispora.com'),
  }),
  /** Where the program can be downloaded by hand when an update cannot install. */
  installerUrl: setting(env.VITE_INSTALLER_URL, 'https://downloads.vask.app/apps/downloads/linux/vask-desktop-x86_64'),
  /** The helper outside MCP clients run to reach the workspace, pinned to one reviewed version. */
  mcpRemotePackage: setting(env.VITE_MCP_REMOTE_PACKAGE, 'mcp-remote@0.15.1'),
  /** The file-system server an outside client runs next to it for a working folder, pinned the same way. */
  mcpFilesystemPackage: setting(env.VITE_MCP_FILESYSTEM_PACKAGE, '@modelcontextprotocol/server-filesystem@2026.8.31'),
  /** VS Code's MCP install redirect. */
  vscodeMcpInstall: setting(env.VITE_VSCODE_MCP_INSTALL_URL, 'https://insiders.vscode.dev/redirect/mcp/install'),
  /** The platform's developer documentation. */
  developerDocs: setting(env.VITE_DEVELOPER_DOCS_URL, 'https://developers.vask.app'),
  /** The realtime voice service's call address (https only; empty when not usable). */
  voiceCallUrl: httpsOnly(setting(env.VITE_VOICE_CALL_URL, 'https://api.openai.com/v1/realtime/calls')),
  /** The STUN servers live voice may use; an explicit "none" leaves the list empty. */
  voiceIceServers: stunOnly(setting(env.VITE_VOICE_ICE_SERVERS, 'stun:stun.l.google.com:19302')),
  /** How the speech service should say the brand words. */
  speechRespellings: Object.freeze({
    Vask: setting(env.VITE_SPEECH_VASK, 'Vahsk'),
    Wrenvo: setting(env.VITE_SPEECH_WRENVO, 'Renvoh'),
  }) as Readonly<Record<string, string>>,
  /** Where the code editor's files (the package's min/vs folder) are fetched from; each is checked against the build's digest list. */
  monacoBase: setting(env.VITE_MONACO_BASE, 'https://cdn.jsdelivr.net/npm/monaco-editor@0.45.0/min/vs').replace(/\/+$/, ''),
  /** The page's own build version, shown by the start page's diagnostics. */
  buildVersion: '1.5.1053',
})
