// What the live preview runs: the build's "index.js" and its en-US texts,
// taken from the file list. A value is an address only when it is one line
// that parses as an https address and the file is not a text kind where an
// address is the content itself; addresses are fetched with a cache-buster
// through the same rules as every bundle address.
import { fetchAddressBytes } from '../../frame/bundleBytes'

const PLAIN_KINDS = ['.txt', '.md', '.url']

export function fileAddress(path: string, value: unknown): string | null {
  if (typeof value !== 'string' || PLAIN_KINDS.some((kind) => path.toLowerCase().endsWith(kind))) return null
  const text = value.trim()
  if (text === '' || /\s/.test(text)) return null
  try {
    const url = new URL(text)
    return url.protocol === 'https:' ? url.href : null
  } catch {
    return null
  }
}

/** The 32-bit hash the preview is rebuilt by: h × 31 + each UTF-16 unit, kept signed. */
export function textHash(text: string): number {
  let h = 0
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0
  return h
}

export const isIndexFile = (path: string) => path === 'index.js' || path.endsWith('/index.js')
const isPreviewTexts = (path: string) => path.includes('lang/') && path.endsWith('/en-US.json')

async function fileText(path: string, value: string): Promise<string> {
  const address = fileAddress(path, value)
  if (!address) return value
  const url = new URL(address)
  url.searchParams.set('_t', String(Date.now()))
  return new TextDecoder().decode(await fetchAddressBytes(url.href))
}

export interface PreviewSource {
  text: string
  hash: number
  texts: Record<string, string>
}

/** The preview's bundle and texts, or null without an "index.js"; a failed fetch of it throws. */
export async function previewSource(files: Record<string, string>): Promise<PreviewSource | null> {
  const index = Object.keys(files).find(isIndexFile)
  if (index === undefined) return null
  const text = await fileText(index, files[index]!)
  let texts: Record<string, string> = {}
  const langPath = Object.keys(files).find(isPreviewTexts)
  if (langPath !== undefined) {
    try {
      const table = JSON.parse(await fileText(langPath, files[langPath]!))
      if (table && typeof table === 'object' && !Array.isArray(table)) {
        texts = Object.fromEntries(Object.entries(table).filter(([, v]) => typeof v === 'string')) as Record<string, string>
      }
    } catch {
      // unreadable texts: the keys show instead
    }
  }
  return { text, hash: textHash(text), texts }
}

const isManifest = (path: string) => path === 'manifest.json' || path.endsWith('/manifest.json')

/** The build's manifest, parsed; null without one or when it cannot be read. */
export async function readManifest(files: Record<string, string>): Promise<unknown> {
  const path = Object.keys(files).find(isManifest)
  if (path === undefined) return null
  try {
    return JSON.parse(await fileText(path, files[path]!))
  } catch {
    return null
  }
}
