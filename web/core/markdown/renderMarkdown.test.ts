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

describe('record previews with sound', () => {
  it.each([
    ['[Recording](https://rec.test/call.mp3)', 'https://rec.test/call.mp3'],
    ['[r](http://rec.test/a/b.WAV?token=1&x=2)', 'http://rec.test/a/b.WAV?token=1&amp;x=2'],
    ['[r](https://rec.test/c.m4a)', 'https://rec.test/c.m4a'],
  ])('%s becomes a player that does not preload', (markdown, src) => {
    const html = renderMarkdown(markdown, { audio: true })
    expect(html).toBe(`<p><audio controls="" preload="none"><source src="${src}"></audio></p>\n`)
  })

  it.each([
    ['a page', '[r](https://rec.test/page.html)', '<a href="https://rec.test/page.html">'],
    ['another scheme', '[r](ftp://rec.test/a.mp3)', '<a href="ftp://rec.test/a.mp3">'],
    ['a sound file with a fragment', '[r](https://rec.test/a.mp3#t=3)', '<a href="https://rec.test/a.mp3#t=3">'],
  ])('a link to %s stays a link', (_case, markdown, link) => {
    expect(renderMarkdown(markdown, { audio: true })).toContain(link)
  })

  it('keeps written players only with http(s) sources, and nothing that runs', () => {
    const html = renderMarkdown(
      '<audio controls src="javascript:alert(1)" onplay="alert(2)"><source src="data:audio/wav;base64,AAAA"><source src="https://ok.test/a.ogg"></audio>',
      { audio: true },
    )
    expect(html).toBe('<p><audio controls=""><source><source src="https://ok.test/a.ogg"></audio></p>\n')
  })

  it('other callers get no players from links, and the source rule stays with the previews', () => {
    expect(renderMarkdown('[r](https://rec.test/call.mp3)')).toContain('<a href="https://rec.test/call.mp3">')
    expect(renderMarkdown('<img src="data:image/png;base64,AAAA">')).toContain('src="data:image/png;base64,AAAA"')
  })
})
