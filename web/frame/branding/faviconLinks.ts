// The workspace's own icons replace the page's icon links. Links this module
// adds carry a mark so the next workspace's icons replace them in turn.
import { imageAddress } from './logoSource'

const MARK = 'data-workspace-icon'

interface IconLink {
  rel: string
  size: string
  sizes?: string
}

// The main icon is the 32 px one; 180 px is the touch icon.
const LINKS: IconLink[] = [
  { rel: 'icon', size: '32' },
  { rel: 'icon', size: '16', sizes: '16x16' },
  { rel: 'icon', size: '32', sizes: '32x32' },
  { rel: 'icon', size: '192', sizes: '192x192' },
  { rel: 'icon', size: '512', sizes: '512x512' },
  { rel: 'apple-touch-icon', size: '180', sizes: '180x180' },
]

export function applyFaviconLinks(urls: unknown, doc: Document = document): boolean {
  const map = urls && typeof urls === 'object' && !Array.isArray(urls) ? (urls as Record<string, unknown>) : {}
  const wanted = LINKS.map((link) => ({ ...link, href: imageAddress(map[link.size]) })).filter((l) => l.href)
  if (wanted.length === 0) {
    restoreOwnIcon(doc)
    return false
  }
  for (const old of doc.head.querySelectorAll('link[rel="icon"], link[rel="shortcut icon"], link[rel="apple-touch-icon"]')) old.remove()
  for (const link of wanted) {
    const element = doc.createElement('link')
    element.rel = link.rel
    if (link.sizes) element.setAttribute('sizes', link.sizes)
    element.href = link.href!
    element.setAttribute(MARK, link.size)
    doc.head.appendChild(element)
  }
  return true
}

/** Without icons of its own a workspace shows the program's icon, not the previous workspace's. */
function restoreOwnIcon(doc: Document): void {
  const marked = doc.head.querySelectorAll(`link[${MARK}]`)
  if (marked.length === 0) return
  for (const old of marked) old.remove()
  const element = doc.createElement('link')
  element.rel = 'icon'
  element.href = '/favicon.ico'
  doc.head.appendChild(element)
}
