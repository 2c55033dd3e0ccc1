// The plan's small Markdown: each line is escaped before anything else, so a
// plan can show "<script>" or an onerror attribute only as text. Fenced code,
// pipe tables, three heading levels, list items, paragraphs, and bold, italic
// and code within a line.

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
const escape = (line: string) => line.replace(/[&<>"']/g, (c) => ESCAPES[c]!)

function inline(escaped: string): string {
  return escaped
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([^*]+)\*/g, '<em>$1</em>')
}

const cells = (line: string) =>
  line
    .replace(/^\|/, '')
    .replace(/\|\s*$/, '')
    .split('|')
    .map((cell) => cell.trim())

const isRule = (line: string) => /^\|[\s|:-]*$/.test(line) && /-/.test(line)

export function renderMarkdown(text: string): string {
  const out: string[] = []
  let code: string[] | null = null
  let table: string[][] | null = null
  let list: string[] | null = null

  const flushTable = () => {
    if (!table) return
    const [head, ...rows] = table
    const row = (r: string[], tag: string) => `<tr>${r.map((c) => `<${tag}>${inline(c)}</${tag}>`).join('')}</tr>`
    out.push(`<table><thead>${row(head!, 'th')}</thead><tbody>${rows.map((r) => row(r, 'td')).join('')}</tbody></table>`)
    table = null
  }
  const flushList = () => {
    if (!list) return
    out.push(`<ul>${list.map((item) => `<li>${inline(item)}</li>`).join('')}</ul>`)
    list = null
  }

  for (const raw of text.split(/\r?\n/)) {
    const line = escape(raw)
    if (line.startsWith('```')) {
      if (code) {
        out.push(`<pre><code>${code.join('\n')}</code></pre>`)
        code = null
      } else {
        flushTable()
        flushList()
        code = []
      }
      continue
    }
    if (code) {
      code.push(line)
      continue
    }
    if (line.startsWith('|')) {
      flushList()
      if (!isRule(line)) (table ??= []).push(cells(line))
      continue
    }
    flushTable()
    const item = /^(?:[-*] |\d+\. )(.*)$/.exec(line)
    if (item) {
      ;(list ??= []).push(item[1]!)
      continue
    }
    flushList()
    const heading = /^(#{1,3}) (.*)$/.exec(line)
    if (heading) out.push(`<h${heading[1]!.length + 2}>${inline(heading[2]!)}</h${heading[1]!.length + 2}>`)
    else if (line.trim() !== '') out.push(`<p>${inline(line)}</p>`)
  }
  if (code) out.push(`<pre><code>${code.join('\n')}</code></pre>`)
  flushTable()
  flushList()
  return out.join('')
}

/** The plan without its cost line, which the estimate shows instead. */
export const withoutCostLine = (plan: string): string =>
  plan
    .split(/\r?\n/)
    .filter((line) => !/^\s*Total Estimated Build Cost:\s*\*\*[^*]+\*\*\s*$/.test(line))
    .join('\n')
