// A walkthrough script: sections opening with "## Stop N: Title"; inside one,
// a "target: ..." line names where the stop goes and every other line is its
// text.
export interface TourStop {
  title: string
  target: string | null
  text: string
  narration?: string
  narrating?: boolean
}

const STOP_HEADING = /^##\s+Stop\s+\d+:\s*(.+?)\s*$/
const TARGET_LINE = /^target:\s*(.*?)\s*$/

export function parseStops(script: string): TourStop[] {
  const stops: TourStop[] = []
  let current: { title: string; target: string | null; lines: string[] } | null = null
  const close = () => {
    if (current) stops.push({ title: current.title, target: current.target, text: current.lines.join('\n') })
  }
  for (const raw of String(script ?? '')
    .replace(/\r\n?/g, '\n')
    .split('\n')) {
    const heading = STOP_HEADING.exec(raw)
    if (heading) {
      close()
      current = { title: heading[1], target: null, lines: [] }
      continue
    }
    if (!current) continue
    const line = raw.trim()
    const target = TARGET_LINE.exec(line)
    if (target) current.target = target[1] || null
    else if (line) current.lines.push(line)
  }
  close()
  return stops
}
