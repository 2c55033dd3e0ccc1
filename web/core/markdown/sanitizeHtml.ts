// The one way workspace HTML (footers, signature templates) reaches `v-html`:
// DOMPurify with no scripts, styles, event handlers, frames or forms, and
// links only to web and mail addresses.
import DOMPurify from 'dompurify'

const FORBID_TAGS = [
  'script',
  'style',
  'iframe',
  'frame',
  'frameset',
  'object',
  'embed',
  'form',
  'input',
  'button',
  'textarea',
  'select',
  'link',
  'meta',
  'base',
]
const FORBID_ATTR = ['style', 'srcdoc', 'formaction', 'action']
const LINK_SCHEMES = /^(?:https?:|mailto:)/i
const IMAGE_SCHEMES = /^(?:https?:|data:image\/(?:png|jpeg|gif|webp);)/i

const purifier = DOMPurify()
purifier.addHook('uponSanitizeAttribute', (_node, data) => {
  if (data.attrName.startsWith('on')) data.keepAttr = false
  const value = data.attrValue.trim()
  if (data.attrName === 'href' && !LINK_SCHEMES.test(value)) data.keepAttr = false
  if (data.attrName === 'src' && !IMAGE_SCHEMES.test(value)) data.keepAttr = false
})

export function sanitizeHtml(html: unknown): string {
  if (typeof html !== 'string' || html === '') return ''
  return purifier.sanitize(html, { USE_PROFILES: { html: true }, FORBID_TAGS, FORBID_ATTR }) as string
}
