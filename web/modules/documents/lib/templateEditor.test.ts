/**
 * The sanitiser needs a faithful DOM; happy-dom keeps event-handler attributes.
 * @vitest-environment jsdom
 */
import { describe, expect, it } from 'vitest'
import { previewHtml, replaceSelection, textRows } from './templateEditor'

describe('template editor text', () => {
  it.each([
    ['', 4],
    ['one', 4],
    ['a\nb\nc', 5],
    [Array.from({ length: 30 }, () => 'x').join('\n'), 20],
    [Array.from({ length: 18 }, () => 'x').join('\n'), 20],
    [Array.from({ length: 17 }, () => 'x').join('\n'), 19],
  ])('rows for %j: %i', (text, rows) => {
    expect(textRows(text)).toBe(rows)
  })

  it.each([
    ['Hello world', 6, 11, '{{name}}', 'Hello {{name}}', 14],
    ['Hello', 5, 5, '{{name}}', 'Hello{{name}}', 13],
    ['Hello', 0, 0, '{{x}}', '{{x}}Hello', 5],
    ['Hello world', 11, 6, '{{n}}', 'Hello {{n}}', 11],
    ['abc', 10, 99, '{{n}}', 'abc{{n}}', 8],
  ])('puts a chip into %j at %i..%i', (text, start, end, insert, expected, caret) => {
    expect(replaceSelection(text, start, end, insert)).toEqual({ text: expected, caret })
  })

  it('marks placeholders of word characters only and renders the Markdown', () => {
    const html = previewHtml('Hi **{{contact_name}}** and {{not a name}}')
    expect(html).toContain('<strong><span class="template-placeholder">{{contact_name}}</span></strong>')
    expect(html).toContain('{{not a name}}')
  })

  it('sanitises what the Markdown lets through', () => {
    const html = previewHtml('<img src="x" onerror="window.hit=1"> <script>window.hit=2</script> [a](javascript:alert(1))')
    expect(html).not.toMatch(/onerror|<script|javascript:/)
  })
})
