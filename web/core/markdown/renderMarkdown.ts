// The one way Markdown becomes markup on the page: marked, then DOMPurify.
// Built-in help pages and server-supplied read-mes share this path, so no
// caller can reach `v-html` with unsanitised text.
import { Marked } from 'marked'
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify'

const plain = new Marked({ async: false, gfm: true })
const withBreaks = new Marked({ async: false, gfm: true, breaks: true })

export interface RenderOptions {
  /** Keep single line breaks (read-mes written as plain lines). */
  breaks?: boolean
  /** Record previews: links to sound files become players; audio sources only from http(s). */
  audio?: boolean
}

const HTTP = /^https?:\/\//i
const SOUND_FILE = /^https?:\/\/[^\s?#]+\.(?:mp3|wav|ogg|m4a|webm)(?:\?[^#\s]*)?$/i

// Its own instance, so the source rule never applies to other callers.
let audioPurifier: Purifier | null = null
function purifierWithAudio(): Purifier {
  if (audioPurifier) return audioPurifier
  audioPurifier = DOMPurify(window)
  audioPurifier.addHook('uponSanitizeAttribute', (node, data) => {
    const tag = node.nodeName.toLowerCase()
    if (data.attrName === 'src' && (tag === 'audio' || tag === 'source') && !HTTP.test(data.attrValue.trim())) data.keepAttr = false
  })
  return audioPurifier
}

function linksToPlayers(html: string): string {
  const template = document.createElement('template')
  template.innerHTML = html
  for (const link of [...template.content.querySelectorAll('a[href]')]) {
    const href = link.getAttribute('href') ?? ''
    if (!SOUND_FILE.test(href)) continue
    const player = document.createElement('audio')
    player.setAttribute('controls', '')
    player.setAttribute('preload', 'none')
    const source = document.createElement('source')
    source.setAttribute('src', href)
    player.appendChild(source)
    link.replaceWith(player)
  }
  return template.innerHTML
}

export function renderMarkdown(markdown: string, { breaks = false, audio = false }: RenderOptions = {}): string {
  const html = (breaks ? withBreaks : plain).parse(markdown ?? '') as string
  if (!audio) return DOMPurify.sanitize(html, { USE_PROFILES: { html: true } })
  const clean = purifierWithAudio().sanitize(html, {
    USE_PROFILES: { html: true },
    ADD_TAGS: ['audio', 'source'],
    ADD_ATTR: ['controls', 'preload', 'src'],
  })
  return linksToPlayers(clean)
}
