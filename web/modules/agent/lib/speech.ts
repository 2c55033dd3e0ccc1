// Text for the speech endpoint: complete sentences taken from a reply while
// it still streams, and the Markdown, addresses and brand words turned into
// something a voice reads well.

const MARKS = new Set(['.', '!', '?'])
const CLOSERS = new Set(['"', "'", '”', '’', '»', ')', ']', '}'])
const isBlank = (c: string) => c === ' ' || c === '\n' || c === '\t' || c === '\r'

const enum Phase {
  Body,
  Marks,
  Closers,
}

/**
 * Splits a growing text into complete sentences. Each call scans only what
 * arrived since the last one, so a long reply costs one pass in total.
 */
export function createSentenceSplitter() {
  let start = 0
  let next = 0
  let phase = Phase.Body

  const reset = () => {
    start = 0
    next = 0
    phase = Phase.Body
  }

  /** The sentences completed by the text as it stands now. */
  function feed(text: string): string[] {
    if (text.length < next) reset()
    const found: string[] = []
    for (let i = next; i < text.length; i++) {
      const c = text[i]
      if (phase === Phase.Body) {
        if (MARKS.has(c)) phase = Phase.Marks
        continue
      }
      if (phase === Phase.Marks && MARKS.has(c)) continue
      if (CLOSERS.has(c)) {
        phase = Phase.Closers
        continue
      }
      // a blank closes the sentence with it; anything else starts the next one
      const end = isBlank(c) ? i + 1 : i
      found.push(text.slice(start, end))
      start = end
      phase = end > i ? Phase.Body : MARKS.has(c) ? Phase.Marks : Phase.Body
    }
    next = text.length
    return found
  }

  /** What is left once the stream has ended; the splitter starts over. */
  function rest(text: string): string {
    const left = text.length >= start ? text.slice(start) : text
    reset()
    return left
  }

  return { feed, rest, reset }
}

export interface SpeechOptions {
  /** Whole words, any case, replaced by how they are said. */
  respellings?: Record<string, string>
  preferredName?: string
  pronunciation?: string
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

function spokenEmail(address: string): string {
  return address.replace(/[._@-]/g, (c) => ({ '.': ' dot ', _: ' underscore ', '-': ' dash ', '@': ' at ' })[c] ?? c)
}

function spokenUrl(address: string): string {
  let url: URL
  try {
    url = new URL(address)
  } catch {
    return address
  }
  const host = url.hostname.replace(/^www\./, '').replace(/\./g, ' dot ')
  const path = url.pathname
    .split('/')
    .filter(Boolean)
    .map((part) => part.replace(/[-_]+/g, ' '))
    .join(' slash ')
  return path ? `${host} slash ${path}` : host
}

export function cleanForSpeech(text: string, options: SpeechOptions = {}): string {
  let out = text
    .replace(/```[\s\S]*?```/g, ' ')
    .replace(/`([^`]*)`/g, '$1')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\b[\w.+-]+@[\w-]+(?:\.[\w-]+)+\b/g, spokenEmail)
    .replace(/\bhttps?:\/\/[^\s<>()]+[^\s<>().,!?;:'"]/gi, spokenUrl)
    .replace(/\*{1,3}(\S(?:[\s\S]*?\S)?)\*{1,3}/g, '$1')
    .replace(/(^|[^\w])_{1,3}(\S(?:[\s\S]*?\S)?)_{1,3}(?!\w)/g, '$1$2')
    .replace(/^[ \t]*#{1,6}[ \t]+/gm, '')
    .replace(/^[ \t>-]+/gm, '')
  for (const [word, said] of Object.entries(options.respellings ?? {})) {
    if (word && said) out = out.replace(new RegExp(`\\b${escapeRegExp(word)}\\b`, 'gi'), said)
  }
  const name = options.preferredName?.trim()
  const said = options.pronunciation?.trim()
  if (name && said) out = out.replace(new RegExp(`(?<![\\p{L}\\p{N}_])${escapeRegExp(name)}(?![\\p{L}\\p{N}_])`, 'giu'), said)
  return out.replace(/\s+/g, ' ').trim()
}

const FILLERS = new Set('with and the of to in on at for but or so like um uh umm uhh hmm mhm mm er erm ah eh oh huh op'.split(' '))
const KEPT_WHILE_SPEAKING = new Set([
  'stop',
  'wait',
  'no',
  'yes',
  'yeah',
  'yep',
  'ok',
  'okay',
  'pause',
  'cancel',
  'go',
  'hold on',
  'hang on',
  'slow down',
])

/** Whether a user transcript is only noise: fillers, or a short mumble while the agent talks. */
export function isVoiceNoise(transcript: string, agentSpeaking: boolean): boolean {
  const plain = transcript
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9' ]/g, '')
    .trim()
  if (!plain || FILLERS.has(plain)) return true
  const words = plain.split(/ +/)
  return agentSpeaking && words.length <= 2 && !KEPT_WHILE_SPEAKING.has(words.join(' '))
}
