// The composer's HTML as Slack markup. The HTML is parsed into a document that
// is never put into the page; its text comes out decoded.
const MARKS: Record<string, string> = { STRONG: '*', B: '*', EM: '_', I: '_', S: '~', STRIKE: '~', DEL: '~' }

function inline(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? ''
  if (node.nodeType !== Node.ELEMENT_NODE) return ''
  const element = node as Element
  const inner = () => Array.from(element.childNodes, inline).join('')
  const tag = element.tagName
  if (tag === 'BR') return '\n'
  if (tag === 'CODE') return `\`${element.textContent ?? ''}\``
  if (tag === 'A') {
    const href = element.getAttribute('href') ?? ''
    const label = inner()
    if (!href) return label
    return label && label !== href ? `<${href}|${label}>` : `<${href}>`
  }
  const mark = MARKS[tag]
  if (mark) {
    const text = inner()
    // Slack reads a mark only when it hugs the words: blanks stay outside.
    const [, lead, core, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(text)!
    return core ? `${lead}${mark}${core}${mark}${trail}` : text
  }
  return inner()
}

function blocks(parent: Node): string[] {
  const out: string[] = []
  let line = ''
  const flush = () => {
    if (line !== '') out.push(line)
    line = ''
  }
  for (const node of Array.from(parent.childNodes)) {
    const tag = node.nodeType === Node.ELEMENT_NODE ? (node as Element).tagName : ''
    if (tag === 'P' || tag === 'DIV' || /^H[1-6]$/.test(tag)) {
      flush()
      out.push(inline(node))
    } else if (tag === 'BLOCKQUOTE') {
      flush()
      out.push(
        ...blocks(node)
          .join('\n')
          .split('\n')
          .map((l) => `> ${l}`),
      )
    } else if (tag === 'PRE') {
      flush()
      out.push('```\n' + (node.textContent ?? '').replace(/\n$/, '') + '\n```')
    } else if (tag === 'UL' || tag === 'OL') {
      flush()
      for (const item of Array.from((node as Element).children)) {
        if (item.tagName !== 'LI') continue
        const [first = '', ...rest] = blocks(item).join('\n').split('\n')
        out.push(`- ${first}`, ...rest.map((l) => (l.startsWith('- ') ? `  ${l}` : l)))
      }
    } else {
      line += inline(node)
    }
  }
  flush()
  return out
}

/** The composer's HTML as Slack markup, trimmed; empty when nothing is written. */
export function htmlToSlack(html: string): string {
  if (!html) return ''
  const doc = new DOMParser().parseFromString(html, 'text/html')
  return blocks(doc.body)
    .join('\n')
    .replace(/\u00a0/g, ' ')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
}
