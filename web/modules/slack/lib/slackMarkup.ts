// Slack message markup turned into page markup. The message's own text is
// decoded and escaped before any formatting is applied, so nothing in it can
// become an element; only the renderer's own elements are produced, and links
// only for web and mail addresses.
import { SLACK_EMOJI } from './slackEmoji'

export interface MarkupNames {
  /** Member id to the name seen in the loaded messages. */
  members?: ReadonlyMap<string, string> | Record<string, string>
  /** Channel id to its name. */
  channels?: ReadonlyMap<string, string> | Record<string, string>
  /** What a member not among the names reads as, after the "@". */
  unknownMember?: string
}

const lookup = (names: MarkupNames['members'], id: string): string | undefined =>
  names instanceof Map ? names.get(id) : (names as Record<string, string> | undefined)?.[id]

/** Slack's three entities back to their characters. */
export function decodeSlackEntities(text: string): string {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&')
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;')
}

/** Only web and mail addresses may be followed. */
export function isFollowableLink(address: string): boolean {
  try {
    const { protocol } = new URL(address)
    return protocol === 'http:' || protocol === 'https:' || protocol === 'mailto:'
  } catch {
    return false
  }
}

type Token = { kind: 'text'; text: string } | { kind: 'mention'; text: string } | { kind: 'link'; address: string; label: string }

// One <…> reference of Slack's markup: a member, a channel, a special mention or a link.
function reference(inner: string, names: MarkupNames): Token {
  const bar = inner.indexOf('|')
  const target = decodeSlackEntities(bar >= 0 ? inner.slice(0, bar) : inner)
  const label = bar >= 0 ? decodeSlackEntities(inner.slice(bar + 1)) : ''
  if (target.startsWith('@')) {
    const id = target.slice(1)
    return { kind: 'mention', text: `@${lookup(names.members, id) ?? (label || names.unknownMember || 'user')}` }
  }
  if (target.startsWith('#')) {
    const id = target.slice(1)
    return { kind: 'mention', text: `#${label || lookup(names.channels, id) || id}` }
  }
  if (target.startsWith('!')) {
    const special = target.slice(1).split('^')[0]!
    return { kind: 'mention', text: label || `@${special}` }
  }
  return { kind: 'link', address: target, label: label || target.replace(/^mailto:/, '') }
}

function tokens(text: string, names: MarkupNames): Token[] {
  const out: Token[] = []
  let last = 0
  // Only members, channels, special mentions and addresses are references; any other <…> is text.
  for (const match of text.matchAll(/<([@#!][^<>\n]*|[a-z][a-z0-9+.-]*:[^<>\n]+)>/gi)) {
    if (match.index > last) out.push({ kind: 'text', text: text.slice(last, match.index) })
    out.push(reference(match[1]!, names))
    last = match.index + match[0].length
  }
  if (last < text.length) out.push({ kind: 'text', text: text.slice(last) })
  return out
}

/** The plain text a message reads as: links as their labels, members as "@name". */
export function slackPlainText(text: string, names: MarkupNames = {}): string {
  return tokens(text ?? '', names)
    .map((token) => (token.kind === 'text' ? decodeSlackEntities(token.text) : token.kind === 'mention' ? token.text : token.label))
    .join('')
}

const PREVIEW_LENGTH = 140

/** The overview's one-line preview: blanks collapsed, cut at 140 characters. */
export function slackPreview(text: string, names: MarkupNames = { unknownMember: 'member' }): string {
  const plain = slackPlainText(text, names).replace(/\s+/g, ' ').trim()
  return plain.length > PREVIEW_LENGTH ? `${plain.slice(0, PREVIEW_LENGTH)}…` : plain
}

// Placeholders keep references and code out of the formatting rules; the
// private-use characters cannot come from the escaped text.
const HOLD = '\uE000'
const held = (index: number) => `${HOLD}${index}${HOLD}`

function inline(escaped: string): string {
  return escaped
    .replace(/(^|[^\w*])\*(?=\S)([^*\n]*?\S)\*(?![\w*])/g, '$1<strong>$2</strong>')
    .replace(/(^|[^\w_])_(?=\S)([^_\n]*?\S)_(?![\w_])/g, '$1<em>$2</em>')
    .replace(/(^|[^\w~])~(?=\S)([^~\n]*?\S)~(?![\w~])/g, '$1<del>$2</del>')
    .replace(/:([a-z0-9_+-]+):/gi, (whole, name: string) => SLACK_EMOJI[name.toLowerCase()] ?? whole)
}

/** The message as page markup, safe to put into the page. */
export function renderSlackMarkup(text: string, names: MarkupNames = {}): string {
  const kept: string[] = []
  const keep = (html: string) => held(kept.push(html) - 1)

  let source = ''
  for (const token of tokens(text ?? '', names)) {
    if (token.kind === 'text') source += escapeHtml(decodeSlackEntities(token.text))
    else if (token.kind === 'mention') source += keep(`<span class="slack-mention">${escapeHtml(token.text)}</span>`)
    else if (isFollowableLink(token.address))
      source += keep(`<a href="${escapeHtml(token.address)}" target="_blank" rel="noopener noreferrer">${escapeHtml(token.label)}</a>`)
    else source += escapeHtml(token.label)
  }

  // Code is taken as written: no formatting inside it.
  source = source
    .replace(/```\n?([\s\S]*?)```/g, (_whole, code: string) => keep(`<pre class="slack-code-block">${code.replace(/\n$/, '')}</pre>`))
    .replace(/`([^`\n]+)`/g, (_whole, code: string) => keep(`<code>${code}</code>`))

  // Runs of lines beginning with ">" become one quote block; the other lines keep their breaks.
  let html = ''
  let quote: string[] = []
  let afterText = false
  const flushQuote = () => {
    if (quote.length) html += `<blockquote>${quote.join('<br>')}</blockquote>`
    quote = []
  }
  for (const line of source.split('\n')) {
    const quoted = /^&gt; ?(.*)$/.exec(line)
    if (quoted) {
      quote.push(inline(quoted[1]!))
      afterText = false
    } else {
      flushQuote()
      html += (afterText ? '<br>' : '') + inline(line)
      afterText = true
    }
  }
  flushQuote()

  // A code block may hold a reference kept before it: two passes put both back.
  for (let pass = 0; pass < 2 && html.includes(HOLD); pass++)
    html = html.replace(new RegExp(`${HOLD}(\\d+)${HOLD}`, 'g'), (_whole, index: string) => kept[Number(index)] ?? '')
  return html
}
