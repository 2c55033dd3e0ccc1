// The tabs the mail views open for each other.
import { useTabsStore } from '@frame/stores/tabs'
import type { MessageSummary } from './mailList'

/** The inbox id as the server stores it: digits become a number. */
export const inboxKey = (id: unknown): string | number =>
  typeof id === 'string' && /^\d+$/.test(id) ? Number(id) : (id as string | number)

export function openEmailTab(inboxId: unknown, message: MessageSummary, folderId?: string | null) {
  useTabsStore().openTab('email', message.id, {
    inboxId,
    messageId: message.id,
    subject: message.subject ?? '',
    name: message.subject || 'Email',
    senderName: message.from?.name ?? '',
    senderEmail: message.from?.address ?? '',
    bodyPreview: message.bodyPreview ?? '',
    folderId: message.folderId ?? folderId ?? null,
  })
}

export function openCompose(kind: string, inboxId: unknown, prefill: Record<string, unknown> = {}) {
  return useTabsStore().openTab('compose', `compose-${kind}-${Date.now()}`, {
    inboxId,
    prefill: { integrationId: inboxKey(inboxId), ...prefill },
  })
}

export function openInboxSettings() {
  useTabsStore().openTab('settings', 'settings', { name: 'Settings', initialSection: 'inbox' })
}

/** The expired-sign-in answer of the workspace server. */
export function isTokenExpired(error: unknown): boolean {
  return (error as { response?: { data?: { error?: unknown } } })?.response?.data?.error === 'token_expired'
}
