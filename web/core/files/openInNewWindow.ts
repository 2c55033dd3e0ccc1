// "Opens in a new window", as the desktop window can do it. A web address goes
// to the system browser (outside the desktop, a new window without opener).
// The page's own object addresses cannot be shown by another window: a PDF, a
// picture or text is shown in the page, anything else is saved. Any other
// address is refused.
import { shallowRef } from 'vue'
import { externalAddress, openExternal } from '../bridge/openExternal'
import { describeError } from '../logging/describeError'
import { onSessionEnd } from '../session/lifecycle'
import { saveBlob } from './saveFile'

export interface InPagePreview {
  blob: Blob
  name: string
  type: string
}

/** What the page shows in place of a new window; the frame's preview dialog follows it. */
export const inPagePreview = shallowRef<InPagePreview | null>(null)

export type OpenedAs = 'external' | 'preview' | 'saved' | 'refused'

/** Whether bytes of this type are shown in the page rather than saved. */
export function showsInPage(type: string): boolean {
  return type === 'application/pdf' || type.startsWith('image/') || type.startsWith('text/')
}

export async function openInNewWindow(address: string, options: { name?: string; type?: string } = {}): Promise<OpenedAs> {
  if (externalAddress(address)) return (await openExternal(address)) ? 'external' : 'refused'
  if (!address.startsWith('blob:')) {
    console.warn('Refused to open an address in a new window:', address.split(':')[0] + ':')
    return 'refused'
  }
  let blob: Blob
  try {
    blob = await (await fetch(address)).blob()
  } catch (error) {
    console.warn('The bytes to show are gone:', describeError(error))
    return 'refused'
  }
  const name = options.name ?? ''
  const type = (blob.type || options.type || '').split(';')[0]!.trim().toLowerCase()
  if (showsInPage(type)) {
    inPagePreview.value = { blob, name, type }
    return 'preview'
  }
  saveBlob(blob, name)
  return 'saved'
}

export function closeInPagePreview(): void {
  inPagePreview.value = null
}

// The next user to sign in must not find the last one's file on screen.
onSessionEnd('in-page preview', closeInPagePreview)
