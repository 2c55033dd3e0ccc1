// The outside AI clients the studio's connection view and its client dialog
// know, and how a client chosen on the landing reaches the connection view.
export type StudioClientId = 'claude' | 'chatgpt' | 'cursor' | 'vscode' | 'generic'
export type DialogClientId = 'claude' | 'openai' | 'gemini' | 'cursor' | 'vscode' | 'generic'

export interface StudioClient {
  id: StudioClientId
  name: string
  logo: string
  dialog: DialogClientId
}

export const STUDIO_CLIENTS: readonly StudioClient[] = [
  { id: 'claude', name: 'Claude Desktop', logo: '/images/clients/claude.svg', dialog: 'claude' },
  { id: 'chatgpt', name: 'ChatGPT', logo: '/images/clients/openai.svg', dialog: 'openai' },
  { id: 'cursor', name: 'Cursor', logo: '/images/clients/cursor.svg', dialog: 'cursor' },
  { id: 'vscode', name: 'VS Code', logo: '/images/clients/vscode.svg', dialog: 'vscode' },
  { id: 'generic', name: 'Other MCP', logo: '/images/clients/generic.svg', dialog: 'generic' },
]

export interface DialogClient {
  id: DialogClientId
  name: string
  /** The accent colour; null means the theme's text colour. */
  accent: string | null
  logo: string
}

const DIALOG_CLIENTS: Record<DialogClientId, DialogClient> = {
  claude: { id: 'claude', name: 'Claude Desktop', accent: '#D97757', logo: '/images/clients/claude.svg' },
  openai: { id: 'openai', name: 'ChatGPT', accent: '#10A37F', logo: '/images/clients/openai.svg' },
  gemini: { id: 'gemini', name: 'Gemini', accent: '#4285F4', logo: '/images/clients/gemini.svg' },
  cursor: { id: 'cursor', name: 'Cursor', accent: '#FF1AC9', logo: '/images/clients/cursor.svg' },
  vscode: { id: 'vscode', name: 'VS Code Copilot', accent: '#007ACC', logo: '/images/clients/vscode.svg' },
  generic: { id: 'generic', name: 'Other MCP Client', accent: null, logo: '/images/clients/generic.svg' },
}

/** The dialog entry of a landing client; an unknown id gets the generic one. */
export function dialogClient(id: string | null | undefined): DialogClient {
  return Object.hasOwn(DIALOG_CLIENTS, String(id)) ? DIALOG_CLIENTS[id as DialogClientId] : DIALOG_CLIENTS.generic
}

/** Clients whose agents run in a sandbox with an egress allowlist. */
export const hasEgressSteps = (id: string) => id === 'claude' || id === 'generic'

export const PRESELECT_KEY = 'devConnect.preselectClient'

const PRESELECT: Record<string, StudioClientId> = {
  openai: 'chatgpt',
  claude: 'claude',
  cursor: 'cursor',
  vscode: 'vscode',
  generic: 'generic',
  gemini: 'generic',
}

/** The client the landing chose, read once: the entry is removed as it is read. */
export function takePreselectedClient(storage: Storage = sessionStorage): StudioClientId {
  let saved: string | null = null
  try {
    saved = storage.getItem(PRESELECT_KEY)
    storage.removeItem(PRESELECT_KEY)
  } catch {
    // storage refused: the default client
  }
  return (saved !== null && Object.hasOwn(PRESELECT, saved) && PRESELECT[saved]) || 'claude'
}

export function preselectClient(id: string, storage: Storage = sessionStorage): void {
  try {
    storage.setItem(PRESELECT_KEY, id)
  } catch {
    // storage refused: the connection view opens on its default client
  }
}
