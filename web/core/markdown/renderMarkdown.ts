// The one way Markdown becomes markup on the page: marked, then DOMPurify.
// Built-in help pages and server-supplied read-mes share this path, so no
// caller can reach `v-html` with unsanitised text.
import { Marked } from 'marked'
import DOMPurify from 'dompurify'

const plain = new Marked({ async: false, gfm: true })
const withBreaks = new Marked({ async: false, gfm: true, breaks: true })

export interface RenderOptions {
  /** Keep single line breaks (read-mes written as plain lines). */
  breaks?: boolean
}

export function renderMarkdown(markdown: string, { breaks = false }: RenderOptions = {}): string {
  const html = (breaks ? withBreaks : plain).parse(markdown ?? '') as string
  return DOMPurify.sanitize(html, { USE_PROFILES: { html: true } })
}
