// The plan summary's small Markdown. The whole text is escaped first, so a
// plan shows "<script>" or an onerror attribute as text; only then do
// headings, bold, "- " bullets and line breaks become markup.

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
const escape = (text: string) => text.replace(/[&<>"']/g, (c) => ESCAPES[c]!)

const bold = (line: string) => line.replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')

export function planSummaryMarkup(summary: string): string {
  const out: string[] = []
  let list: string[] | null = null
  let lines: string[] | null = null
  const flush = () => {
    if (list) out.push(`<ul>${list.map((item) => `<li>${bold(item)}</li>`).join('')}</ul>`)
    if (lines) out.push(`<p>${lines.map(bold).join('<br>')}</p>`)
    list = null
    lines = null
  }
  for (const line of escape(summary).split(/\r?\n/)) {
    const heading = /^(#{1,3}) (.*)$/.exec(line)
    const item = /^- (.*)$/.exec(line)
    if (heading) {
      flush()
      const level = heading[1]!.length + 2
      out.push(`<h${level}>${bold(heading[2]!)}</h${level}>`)
    } else if (item) {
      if (lines) flush()
      ;(list ??= []).push(item[1]!)
    } else if (line.trim() === '') {
      flush()
    } else {
      if (list) flush()
      ;(lines ??= []).push(line)
    }
  }
  flush()
  return out.join('')
}
