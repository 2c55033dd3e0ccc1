// A record turned into a workspace document, then opened or e-mailed: the
// document's PDF goes to a new compose tab as its pending attachment.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf } from '@core/http/storeCalls'
import { stashComposeAttachments } from '@modules/inbox/stores/pendingComposeAttachments'
import { useTabsStore } from '@frame/stores/tabs'

type Tabs = ReturnType<typeof useTabsStore>

/** Converts through `path` and gives the new document's id. */
export async function convertToDocument(path: string): Promise<string> {
  const answer = dataOf<{ document_id?: unknown; document?: { id?: unknown } }>((await api.post(path)).data)
  const id = answer?.document_id ?? answer?.document?.id
  if (id == null || id === '') throw new Error('The server sent no document id.')
  return String(id)
}

export function openDocument(tabs: Tabs, documentId: string, name: string): void {
  tabs.openTab('document', documentId, { name })
}

/** Fetches the document's PDF and opens a compose tab with it attached. */
export async function mailDocumentPdf(tabs: Tabs, documentId: string, subject: string): Promise<void> {
  const answer = await api.get(apiPath`/documents/${documentId}/pdf-preview`, { responseType: 'blob' })
  const name = `${subject.replace(/[\\/:*?"<>|]+/g, ' ').trim() || 'document'}.pdf`
  const key = stashComposeAttachments(new File([answer.data as Blob], name, { type: 'application/pdf' }))
  tabs.openTab('compose', `email-doc-${documentId}-${Date.now()}`, {
    prefill: { subject, pendingAttachmentKey: key, pendingAttachmentName: name, pendingAttachmentKeys: [key] },
  })
}
