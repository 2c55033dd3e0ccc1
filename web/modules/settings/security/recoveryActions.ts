// What the user may do with recovery codes: save them as a file through the
// page's one save road, print them from a frame built of text nodes, copy
// them, or keep them in a private vault of their own.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { saveBlob } from '@core/files/saveFile'
import {
  RECOVERY_ADVICE,
  RECOVERY_FILE,
  RECOVERY_HEADING,
  RECOVERY_PRINT_TITLE,
  recoveryText,
  recoveryVault,
  type VaultSummary,
} from './securityRules'

export function downloadCodes(codes: readonly string[]): void {
  saveBlob(new Blob([recoveryText(codes)], { type: 'text/plain;charset=utf-8' }), RECOVERY_FILE)
}

/** Fills a print document with the heading, the advice and the numbered codes, all as text. */
export function fillPrintDocument(doc: Document, codes: readonly string[]): void {
  doc.title = RECOVERY_PRINT_TITLE
  const body = doc.body
  body.replaceChildren()
  body.style.fontFamily = 'sans-serif'
  const heading = doc.createElement('h1')
  heading.textContent = RECOVERY_HEADING
  heading.style.fontSize = '18px'
  const advice = doc.createElement('p')
  advice.textContent = RECOVERY_ADVICE
  const list = doc.createElement('ol')
  list.style.fontFamily = 'monospace'
  list.style.fontSize = '16px'
  for (const code of codes) {
    const item = doc.createElement('li')
    item.textContent = code
    list.appendChild(item)
  }
  body.append(heading, advice, list)
}

/** Prints the codes from a hidden frame of this page; nothing happens when it cannot be made. */
export function printCodes(codes: readonly string[]): void {
  const frame = document.createElement('iframe')
  frame.setAttribute('aria-hidden', 'true')
  frame.tabIndex = -1
  frame.dataset.testid = 'recovery-print-frame'
  Object.assign(frame.style, {
    position: 'fixed',
    right: '0',
    bottom: '0',
    width: '480px',
    height: '600px',
    border: '0',
    opacity: '0',
    pointerEvents: 'none',
  })
  document.body.appendChild(frame)
  const win = frame.contentWindow
  const doc = frame.contentDocument
  if (!win || !doc) {
    frame.remove()
    return
  }
  fillPrintDocument(doc, codes)
  const done = () => frame.remove()
  win.addEventListener('afterprint', done, { once: true })
  win.focus()
  win.print()
  // Where print returns before the dialog closes and afterprint never comes.
  setTimeout(done, 60_000)
}

export async function copyCodes(codes: readonly string[]): Promise<void> {
  await navigator.clipboard.writeText(codes.join('\n'))
}

export const RECOVERY_VAULT_NAME = 'Recovery Codes'

/**
 * Saves the codes as a secure note in a private vault the user owns, made
 * when there is none. A shared vault is never used: its members, and agents
 * with vault tools, could read codes that pass the second factor.
 */
export async function saveCodesToVault(codes: readonly string[], translatedLabel: string): Promise<void> {
  const listed = await api.get('/password-vault/vaults')
  const vaults: VaultSummary[] = Array.isArray(listed.data?.vaults) ? listed.data.vaults : []
  let vault = recoveryVault(vaults)
  if (!vault) {
    const made = await api.post('/password-vault/vaults', { name: RECOVERY_VAULT_NAME, description: '', visibility: 'private' })
    vault = made.data?.vault as VaultSummary
    if (!vault || vault.id === undefined) throw new Error('the new vault has no id')
  }
  const label = `VASK — ${translatedLabel}`
  await api.post(apiPath`/password-vault/vaults/${vault.id}/entries`, {
    record_type: 'secure_note',
    label,
    hostname: null,
    fields: { title: label, note: recoveryText(codes) },
  })
}
