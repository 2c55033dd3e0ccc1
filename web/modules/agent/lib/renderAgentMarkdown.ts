// Replies are model output, which a prompt injection can steer, and they show
// in the window that holds the command bridge. So a reply's Markdown becomes
// markup through a strict allow-list: no pictures (a picture is a beacon that
// can carry workspace data), no forms, styles or handlers, and links only to
// the web, to mail, or to a record of this workspace.
import { Marked, type Tokens } from 'marked'
import DOMPurify from 'dompurify'

const ENTITY_TARGET = /^wvo:\/\/([a-z_]{1,40})\/([A-Za-z0-9_-]{1,64})$/
const WEB_TARGET = /^(?:https?:|mailto:)/i

const ALLOWED_TAGS = [
  'p',
  'br',
  'strong',
  'em',
  'del',
  'code',
  'pre',
  'blockquote',
  'ul',
  'ol',
  'li',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'a',
]
const ALLOWED_ATTR = ['href', 'rel', 'class', 'data-entity-type', 'data-entity-id']

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;')

function webAddress(href: string): URL | null {
  if (!WEB_TARGET.test(href)) return null
  try {
    return new URL(href)
  } catch {
    return null
  }
}

const marked = new Marked({
  async: false,
  gfm: true,
  breaks: true,
  renderer: {
    link(this: { parser: { parseInline(tokens: Tokens.Generic[]): string } }, token: Tokens.Link) {
      const text = this.parser.parseInline(token.tokens)
      const entity = ENTITY_TARGET.exec(token.href.trim())
      // checked here, before sanitising, which would drop the unknown scheme
      if (entity) return `<a href="#" class="entity-link" data-entity-type="${entity[1]}" data-entity-id="${entity[2]}">${text}</a>`
      const url = webAddress(token.href.trim())
      return url ? `<a href="${escapeHtml(url.href)}" rel="noopener noreferrer">${text}</a>` : text
    },
    image(token: Tokens.Image) {
      const url = webAddress(token.href.trim())
      if (!url || url.protocol === 'mailto:') return escapeHtml(token.text)
      return `<a href="${escapeHtml(url.href)}" rel="noopener noreferrer">${escapeHtml(url.host)}</a>`
    },
  },
})

const purifier = typeof window === 'undefined' ? null : DOMPurify(window)
purifier?.addHook('uponSanitizeAttribute', (_node, data) => {
  if (data.attrName === 'class' && data.attrValue !== 'entity-link') data.keepAttr = false
  if (data.attrName === 'href' && data.attrValue !== '#' && !webAddress(data.attrValue)) data.keepAttr = false
})

/** The clean-up of the text the model writes for a sandbox it ran in: links and lines that lead nowhere here. */
export function cleanAgentText(text: string): string {
  return text
    .replace(/\[[^\]]*\]\(\s*sandbox:\/[^)]*\)/g, '')
    .replace(/\[([^\]]*[Dd]ownload[^\]]*)\]\((?!\s*https?:)[^)]*\)/g, '')
    .replace(/(^|\s)sandbox:\/\S*/g, '$1')
    .replace(/(^|\s)\/mnt\/data\/\S*/g, '$1')
    .replace(/^.*(download|click here|click the link|click below).*:[ \t]*$/gim, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim()
}

const CACHE_LIMIT = 500
const cache = new Map<string, string>()

/** The reply as safe markup; results are kept by the raw text. */
export function renderAgentMarkdown(raw: string): string {
  const text = typeof raw === 'string' ? raw : ''
  const known = cache.get(text)
  if (known !== undefined) return known
  const html = marked.parse(cleanAgentText(text)) as string
  const safe = purifier ? purifier.sanitize(html, { ALLOWED_TAGS, ALLOWED_ATTR, ALLOW_DATA_ATTR: false }) : escapeHtml(text)
  if (cache.size >= CACHE_LIMIT) cache.clear()
  cache.set(text, safe)
  return safe
}

// HTML that members write into cards (descriptions, comments) also knows the
// plain inline tags an editor makes.
const HTML_TAGS = [...ALLOWED_TAGS, 'b', 'i', 'u', 's']

/** AI-authored HTML under the same allow-list as replies; plain text without a DOM. */
export function sanitizeAgentHtml(html: unknown): string {
  const text = typeof html === 'string' ? html : ''
  return purifier ? purifier.sanitize(text, { ALLOWED_TAGS: HTML_TAGS, ALLOWED_ATTR, ALLOW_DATA_ATTR: false }) : escapeHtml(text)
}

export function renderCacheSize(): number {
  return cache.size
}

export type ReplyLink = { kind: 'entity'; type: string; id: string } | { kind: 'web'; href: string }

/** What a click inside a rendered reply asks for; null when it was not on a link. */
export function replyLinkOf(target: EventTarget | null): ReplyLink | null {
  const link = target instanceof Element ? target.closest('a') : null
  if (!link) return null
  if (link.classList.contains('entity-link')) {
    const type = link.getAttribute('data-entity-type') ?? ''
    const id = link.getAttribute('data-entity-id') ?? ''
    const entity = ENTITY_TARGET.exec(`wvo://${type}/${id}`)
    return entity ? { kind: 'entity', type: entity[1], id: entity[2] } : null
  }
  const href = link.getAttribute('href') ?? ''
  return webAddress(href) ? { kind: 'web', href } : null
}
