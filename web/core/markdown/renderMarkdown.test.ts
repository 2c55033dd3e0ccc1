/**
 * The sanitiser needs a faithful DOM; happy-dom's keeps event-handler attributes.
 * @vitest-environment jsdom
 */
import { describe, expect, it } from 'vitest'
import { renderMarkdown } from './renderMarkdown'

describe('rendering', () => {
  it('turns Markdown into markup and strips anything that could run', () => {
    const html = renderMarkdown('# Title\n\n<img src=x onerror="alert(1)"><script>alert(2)</script>[x](javascript:alert(3))\n\n1. one')
    expect(html).toContain('<h1>Title</h1>')
    expect(html).toContain('<li>one</li>')
    expect(html).not.toMatch(/onerror|<script|javascript:/)
  })

  it('keeps single line breaks only when asked', () => {
    expect(renderMarkdown('a\nb', { breaks: true })).toContain('<br>')
    expect(renderMarkdown('a\nb')).not.toContain('<br>')
  })
})
