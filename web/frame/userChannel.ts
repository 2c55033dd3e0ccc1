// What the signed-in user's own channel asks the frame to do.
import type { EchoClient, EchoHandler } from './realtime'
import { userTenantChannel } from './realtime'
import type { TabsStore } from './stores/tabs'

export interface UserChannelActions {
  openPdfPreview?: (preview: Record<string, unknown>) => void
}

const text = (value: unknown) => (typeof value === 'string' ? value : '')

export function listenOnUserChannel(
  client: EchoClient,
  userId: string | number,
  tabs: TabsStore,
  actions: UserChannelActions = {},
): () => void {
  const channel = client.private(userTenantChannel(userId))
  const handlers: Record<string, EchoHandler> = {
    '.welcome.open_tab': (payload) => {
      tabs.openTab('welcome', 'welcome', { name_key: 'frame.gettingStarted', ...(payload ?? {}) })
    },
    '.notice.open_tab': (payload) => {
      const p = payload ?? {}
      tabs.openTab('notice', `notice-${p.notice_id}`, {
        name: text(p.title) || 'Notice',
        notice_id: p.notice_id,
        title: p.title,
        content_vue: p.content_vue,
        cta_url: p.cta_url,
        cta_label: p.cta_label,
      })
    },
    '.pdf-preview.open': (payload) => {
      const p = payload ?? {}
      actions.openPdfPreview?.({
        file_id: p.file_id,
        document_id: p.document_id,
        file_name: p.file_name,
        mime_type: p.mime_type || 'application/pdf',
        url: p.url,
      })
    },
    '.flight-booking.open': (payload) => window.dispatchEvent(new CustomEvent('vask:open-flight-booking', { detail: payload })),
    '.stay-booking.open': (payload) => window.dispatchEvent(new CustomEvent('vask:open-stay-booking', { detail: payload })),
  }
  for (const [event, handler] of Object.entries(handlers)) channel.listen(event, handler)
  return () => {
    for (const [event, handler] of Object.entries(handlers)) channel.stopListening(event, handler)
  }
}
