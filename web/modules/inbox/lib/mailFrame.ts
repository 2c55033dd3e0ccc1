// Mail HTML made inert for its sandboxed frame. DOMPurify drops scripts,
// handlers, forms, frames and embedded objects; while images are blocked every
// remote source (image, srcset, picture source, background, poster, SVG image,
// CSS url() and @import) is moved aside, and the frame's own CSP allows only
// inline images until the user asks for them.
import DOMPurify from 'dompurify'

const FORBID_TAGS = [
  'script',
  'form',
  'input',
  'button',
  'textarea',
  'select',
  'link',
  'meta',
  'base',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'foreignObject',
  'noscript',
]
const FORBID_ATTR = ['srcdoc', 'formaction', 'action', 'ping']
const SAFE_LINK = /^(?:https?:|mailto:|#)/i
const INLINE_SOURCE = /^\s*(?:data:|cid:|#|$)/i
export const EMPTY_GIF = 'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw=='

const purifier = DOMPurify()
// Links open apart from the page, with nothing of it handed over.
purifier.addHook('afterSanitizeAttributes', (node) => {
  if (node.nodeName.toLowerCase() !== 'a' || !node.hasAttribute('href')) return
  node.setAttribute('target', '_blank')
  node.setAttribute('rel', 'noopener noreferrer')
})
purifier.addHook('uponSanitizeAttribute', (_node, data) => {
  if (/^on/i.test(data.attrName)) data.keepAttr = false
  if (data.attrName === 'href' && !SAFE_LINK.test(data.attrValue.trim()) && _node.nodeName.toLowerCase() === 'a') data.keepAttr = false
})

function sanitizedBody(html: string): HTMLElement {
  return purifier.sanitize(html, {
    USE_PROFILES: { html: true, svg: true },
    FORBID_TAGS,
    FORBID_ATTR,
    ADD_TAGS: ['style'],
    FORCE_BODY: true,
    RETURN_DOM: true,
  }) as HTMLElement
}

const CSS_REMOTE_URL = /url\(\s*(['"]?)(?!\s*(?:data:|cid:|#))([^'")]*)\1\s*\)/gi
const CSS_IMPORT = /@import\s+(?:url\([^)]*\)|(['"])[^'"]*\1)[^;]*;?/gi

/** CSS with every remote address pointed at an empty inline image, and no imports. */
export function blockCss(css: string): string {
  return css.replace(CSS_IMPORT, '').replace(CSS_REMOTE_URL, `url("${EMPTY_GIF}")`)
}

const SOURCE_ATTRIBUTES = ['src', 'srcset', 'background', 'poster', 'href', 'xlink:href']

function blockSources(root: HTMLElement) {
  for (const el of Array.from(root.querySelectorAll('*'))) {
    const tag = el.localName.toLowerCase()
    for (const name of SOURCE_ATTRIBUTES) {
      const value = el.getAttribute(name)
      if (value === null) continue
      // Links stay links; only what the document would fetch is moved aside.
      if ((name === 'href' || name === 'xlink:href') && tag !== 'image' && tag !== 'use') continue
      if (name === 'src' && INLINE_SOURCE.test(value)) continue
      el.setAttribute(`data-blocked-${name.replace(':', '-')}`, value)
      el.removeAttribute(name)
      if (name === 'src' && tag === 'img') el.setAttribute('src', EMPTY_GIF)
    }
    const style = el.getAttribute('style')
    if (style) el.setAttribute('style', blockCss(style))
    if (tag === 'style') el.textContent = blockCss(el.textContent ?? '')
  }
}

export interface MailHtml {
  html: string
  /** Whether anything remote was held back. */
  blockedAny: boolean
}

export function inertMailHtml(html: string, { showImages = false } = {}): MailHtml {
  const body = sanitizedBody(html)
  if (showImages) return { html: body.innerHTML, blockedAny: false }
  const before = body.innerHTML
  blockSources(body)
  const after = body.innerHTML
  return { html: after, blockedAny: after !== before }
}

/** The sanitised body for quoting: no style elements, the body element's content only. */
export function cleanMailHtml(html: string): string {
  const body = sanitizedBody(html)
  for (const style of Array.from(body.querySelectorAll('style'))) style.remove()
  return body.innerHTML
}

const FRAME_STYLE = [
  'html,body{margin:0;padding:0}',
  'body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;font-size:14px;line-height:1.6;color:#333;overflow-wrap:break-word;word-break:break-word}',
  'img{max-width:100%;height:auto}',
  'a{color:#1a73e8}',
  'blockquote{margin:0 0 0 8px;padding:0 0 0 8px;border-left:2px solid #ccc;color:#666}',
].join('')

/** The whole document of the frame, with its own CSP. */
export function mailFrameDocument(html: string, { showImages = false } = {}): string {
  const images = showImages ? 'data: https: http:' : 'data:'
  const csp = `default-src 'none'; style-src 'unsafe-inline'; img-src ${images}; font-src data:`
  return (
    '<!DOCTYPE html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${csp}">` +
    '<base target="_blank">' +
    `<style>${FRAME_STYLE}</style></head><body>${html}</body></html>`
  )
}
