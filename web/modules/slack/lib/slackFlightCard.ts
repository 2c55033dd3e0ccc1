// A flight shared into Slack carries its card as blocks: a first section
// whose text holds the route arrow and a backquote.
export interface FlightCard {
  airline: string
  route: string
  details: string
  logo: string | null
}

type Section = { type?: string; text?: { text?: string }; accessory?: { type?: string; image_url?: string } }

const stripMarks = (line: string) => line.replace(/[*_`~]/g, '').trim()

export function flightCard(blocks: unknown): FlightCard | null {
  if (!Array.isArray(blocks) || blocks.length === 0) return null
  const first = blocks[0] as Section
  const text = first?.type === 'section' ? first.text?.text : undefined
  if (typeof text !== 'string' || !text.includes('→') || !text.includes('`')) return null
  const lines = text
    .split('\n')
    .map(stripMarks)
    .filter((line) => line !== '')
  const image = first.accessory?.type === 'image' ? first.accessory.image_url : undefined
  return {
    airline: lines[0] ?? '',
    route: lines[1] ?? '',
    details: lines.slice(2).join('  ·  '),
    logo: typeof image === 'string' && /^https?:\/\//i.test(image) ? image : null,
  }
}
