/**
 * The sanitiser needs a faithful DOM; happy-dom's keeps event-handler attributes.
 * @vitest-environment jsdom
 */
import { describe, expect, it } from 'vitest'
import { cleanAgentText, renderAgentMarkdown, replyLinkOf, sanitizeAgentHtml } from './renderAgentMarkdown'

const dom = (html: string) => {
  const div = document.createElement('div')
  div.innerHTML = html
  return div
}

describe('clean-up of reply text', () => {
  it.each([
    ['a sandbox link', 'See [the file](sandbox:/mnt/data/report.pdf) now', 'See  now'],
    ['a download link that leads nowhere', 'Get [Download report](/files/1) here', 'Get  here'],
    ['a bare sandbox word and a sandbox path', 'Saved to sandbox:/x.csv and /mnt/data/y.csv ok', 'Saved to  and  ok'],
    ['a line inviting a download', 'Done.\nYou can download it here:\nBye', 'Done.\n\nBye'],
    ['a click-here line', 'Click here to open:\nText', 'Text'],
    ['runs of blank lines', 'a\n\n\n\nb', 'a\n\nb'],
  ])('removes %s', (_name, input, output) => {
    expect(cleanAgentText(input)).toBe(output)
  })

  it('keeps a download link to the web and a line that does not end with a colon', () => {
    const text = '[Download report](https://example.test/r.pdf)\nClick here to open it.'
    expect(cleanAgentText(text)).toBe(text)
  })
})

describe('rendering a reply', () => {
  it('keeps single line breaks and drops horizontal rules', () => {
    const html = renderAgentMarkdown('one\ntwo\n\n---\n\nthree')
    expect(html).toContain('one<br>two')
    expect(html).not.toContain('<hr')
  })

  it('turns valid workspace links into entity links and leaves malformed ones as text', () => {
    const links = dom(renderAgentMarkdown('See [Ada](wvo://contact/42), [T](wvo://task/7) and [bad](wvo://Contact/../1)')).querySelectorAll(
      'a',
    )
    expect([...links].map((a) => [a.className, a.dataset.entityType, a.dataset.entityId, a.getAttribute('href')])).toEqual([
      ['entity-link', 'contact', '42', '#'],
      ['entity-link', 'task', '7', '#'],
    ])
  })

  it('runs nothing, loads nothing and keeps no form from a hostile reply', () => {
    const html = renderAgentMarkdown(
      '[x](javascript:window.__y=1)\n\n<script>window.__x=1</script><img src="https://127.0.0.1/beacon?d=1" onerror="window.__y=1">' +
        '<form action="https://127.0.0.1/f"><input name="a"><button>go</button></form>' +
        '<svg onload="1"></svg><iframe src="https://e.test"></iframe><style>*{}</style><a href="https://e.test" onclick="1" style="color:red" class="evil">e</a>',
    )
    const root = dom(html)
    expect(root.querySelector('script, img, svg, iframe, form, input, button, style')).toBeNull()
    expect(html).not.toMatch(/javascript:|onerror|onclick|onload|style=|class="evil"/)
    expect([...root.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['https://e.test'])
    expect(root.textContent).toContain('x')
  })

  it('shows a picture as a link naming its host, and a picture of another scheme as its text', () => {
    const root = dom(renderAgentMarkdown('![chart](https://cdn.example.test/c.png) ![x](data:image/png;base64,AAAA)'))
    const link = root.querySelector('a')!
    expect([link.textContent, link.getAttribute('href'), link.getAttribute('rel')]).toEqual([
      'cdn.example.test',
      'https://cdn.example.test/c.png',
      'noopener noreferrer',
    ])
    expect(root.querySelectorAll('a')).toHaveLength(1)
    expect(root.textContent).toContain('x')
  })

  it('keeps web and mail links only', () => {
    const hrefs = [
      ...dom(renderAgentMarkdown('[a](https://a.test) [b](mailto:b@c.test) [c](file:///etc/passwd) [d](vask://x)')).querySelectorAll('a'),
    ].map((a) => a.getAttribute('href'))
    expect(hrefs).toEqual(['https://a.test/', 'mailto:b@c.test'])
  })

  it('answers the same text from its cache', () => {
    expect(renderAgentMarkdown('**cached**')).toBe(renderAgentMarkdown('**cached**'))
  })
})

describe('card HTML from members', () => {
  it.each([
    ['a beacon with a handler, and bold', '<img src=x onerror="window.__c=1"><b>ok</b>', '<b>ok</b>'],
    ['a script', '<p>a<script>alert(1)</script></p>', '<p>a</p>'],
    ['a handler on an allowed tag', '<p onclick="x()">p</p>', '<p>p</p>'],
    ['a script link', '<a href="javascript:alert(1)">go</a>', '<a>go</a>'],
    ['an editor list and heading', '<h3>H</h3><ul><li><i>one</i></li></ul>', '<h3>H</h3><ul><li><i>one</i></li></ul>'],
    ['not a string', 42, ''],
  ])('%s', (_name, html, safe) => {
    expect(sanitizeAgentHtml(html)).toBe(safe)
  })
})

describe('clicks in a reply', () => {
  it('tell an entity link, a web link and anything else apart', () => {
    const root = dom(renderAgentMarkdown('[Ada](wvo://contact/42) [web](https://w.test/p) plain'))
    const [entity, web] = root.querySelectorAll('a')
    expect(replyLinkOf(entity)).toEqual({ kind: 'entity', type: 'contact', id: '42' })
    expect(replyLinkOf(web)).toEqual({ kind: 'web', href: 'https://w.test/p' })
    expect(replyLinkOf(root.querySelector('p'))).toBeNull()
    const forged = dom('<a class="entity-link" data-entity-type="contact" data-entity-id="../x">x</a>').firstElementChild
    expect(replyLinkOf(forged)).toBeNull()
  })
})
