// Files handed to a compose tab that is about to open (a file mailed as an
// attachment, a document exported for mail). The opener puts the file and
// passes only its key in the tab's prefill; the compose view takes it once.
import { onSessionEnd } from '@core/session/lifecycle'

const pending = new Map<string, File>()

/** Keeps the file until taken; the key is new every time, even for the same file. */
export function stashComposeAttachments(file: File): string {
  let key: string
  do key = `pca_${Date.now().toString(36)}_${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`
  while (pending.has(key))
  pending.set(key, file)
  return key
}

/** The file once; a second take, or an unknown key, gives null. */
export function takeComposeAttachment(key: unknown): File | null {
  if (typeof key !== 'string') return null
  const file = pending.get(key) ?? null
  pending.delete(key)
  return file
}

export function hasPendingAttachment(key: unknown): boolean {
  return typeof key === 'string' && pending.has(key)
}

onSessionEnd('pendingComposeAttachments', () => pending.clear())
