// Settings fixed when the page is built. Each can be overridden for a build
// through a VITE_ variable; the defaults are the product's own addresses.
const env = import.meta.env

function setting(value: string | undefined, fallback: string): string {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback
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
  /** VS Code's MCP install redirect. */
  vscodeMcpInstall: setting(env.VITE_VSCODE_MCP_INSTALL_URL, 'https://insiders.vscode.dev/redirect/mcp/install'),
  /** The platform's developer documentation. */
  developerDocs: setting(env.VITE_DEVELOPER_DOCS_URL, 'https://developers.vask.app'),
  /** The page's own build version, shown by the start page's diagnostics. */
  buildVersion: '1.5.1053',
})
