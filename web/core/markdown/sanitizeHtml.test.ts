/**
 * The sanitiser needs a faithful DOM.
 * @vitest-environment jsdom
 */
import { describe, expect, it } from 'vitest'
import { sanitizeHtml } from './sanitizeHtml'

describe('sanitizeHtml', () => {
  it.each([
    ['<p>Hi</p><script>window.x=1</script>', '<p>Hi</p>'],
    ['<img src="x" onerror="window.x=1">', '<img>'],
    ['<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['<a href=" JAVASCRIPT:alert(1)">x</a>', '<a>x</a>'],
    ['<p style="position:fixed">x</p>', '<p>x</p>'],
    ['<style>p{}</style><iframe src="https://a.test"></iframe>x', 'x'],
    ['<form action="https://a.test"><input name="p"></form>', ''],
    ['<svg><foreignObject><p>x</p></foreignObject></svg>', ''],
  ])('removes what could run or reach out: %s', (html, clean) => {
    expect(sanitizeHtml(html)).toBe(clean)
  })

  it('keeps formatting, web and mail links and pictures', () => {
    const html =
      '<p><strong>Acme</strong><br><a href="https://acme.test">site</a> <a href="mailto:a@acme.test">mail</a></p><img src="https://acme.test/l.png" alt="">'
    expect(sanitizeHtml(html)).toBe(html)
  })

  it.each([null, undefined, 5, ''])('reads %j as nothing', (value) => {
    expect(sanitizeHtml(value)).toBe('')
  })
})
