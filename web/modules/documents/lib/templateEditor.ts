// The template editor's text handling: field sizes, placeholder insertion and
// the preview, which always goes through the sanitising Markdown renderer.
import { renderMarkdown } from '@core/markdown/renderMarkdown'

export const MIN_ROWS = 4
export const MAX_ROWS = 20

/** Rows of a section's text field: its lines and two more, from 4 to 20. */
export function textRows(text: string | null | undefined): number {
  const lines = (text ?? '').split('\n').length
  return Math.min(MAX_ROWS, Math.max(MIN_ROWS, lines + 2))
}

/** The text with `insert` in place of the selection, and the caret just after it. */
export function replaceSelection(text: string, start: number, end: number, insert: string): { text: string; caret: number } {
  const from = Math.max(0, Math.min(start, end, text.length))
  const to = Math.min(text.length, Math.max(start, end, from))
  return { text: text.slice(0, from) + insert + text.slice(to), caret: from + insert.length }
}

const PLACEHOLDER = /\{\{(\w+)\}\}/g

/** The preview's HTML: placeholders marked, the Markdown rendered and sanitised. */
export function previewHtml(markdown: string): string {
  return renderMarkdown((markdown ?? '').replace(PLACEHOLDER, '<span class="template-placeholder">{{$1}}</span>'))
}
