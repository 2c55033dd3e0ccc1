// What the logo zone accepts: a PNG, JPEG or WebP image of at most 500 KB,
// by its declared type and by its first bytes. A bundle (.zip) gets its own
// notice, since developers drop the wrong file here.
export const MAX_LOGO_BYTES = 500 * 1024

export type LogoVerdict = 'ok' | 'bundle' | 'type' | 'size'

const TYPES = ['image/png', 'image/jpeg', 'image/webp']
const ZIP_TYPES = ['application/zip', 'application/x-zip-compressed', 'application/x-zip', 'multipart/x-zip']

function magicMatches(head: Uint8Array, type: string): boolean {
  const at = (offset: number, bytes: number[]) => bytes.every((b, i) => head[offset + i] === b)
  if (type === 'image/png') return at(0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
  if (type === 'image/jpeg') return at(0, [0xff, 0xd8, 0xff])
  if (type === 'image/webp') return at(0, [0x52, 0x49, 0x46, 0x46]) && at(8, [0x57, 0x45, 0x42, 0x50])
  return false
}

export async function checkLogo(file: File): Promise<LogoVerdict> {
  if (file.name.toLowerCase().endsWith('.zip') || ZIP_TYPES.includes(file.type)) return 'bundle'
  if (!TYPES.includes(file.type)) return 'type'
  if (file.size > MAX_LOGO_BYTES) return 'size'
  const head = new Uint8Array(await file.slice(0, 12).arrayBuffer())
  return magicMatches(head, file.type) ? 'ok' : 'type'
}

/** "#" and 3 or 6 hexadecimal digits, in lower case; anything else is not a colour to save. */
export function savedColour(value: string): string | null {
  const text = value.trim()
  return /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(text) ? text.toLowerCase() : null
}
