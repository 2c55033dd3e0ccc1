// A build's icon: what an uploaded file must be, and which addresses may be
// shown. Icons come from users and from the AI, so they are only ever shown
// through <img> and only from https or an inline PNG or WebP picture.

export const ICON_MAX_BYTES = 256 * 1024
export const ICON_MIN_SIDE = 128
export const ICON_MAX_SIDE = 512

/** Why a file cannot be the icon: the key of its message. */
export type IconProblem = 'icon_type' | 'icon_size' | 'icon_square' | 'icon_side'

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

/** The sides of a PNG as its header chunk gives them, or null for bytes that are no PNG. */
export function pngSides(bytes: Uint8Array): { width: number; height: number } | null {
  if (bytes.length < 24 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) return null
  // The first chunk must be IHDR: width and height as big-endian 32-bit numbers.
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') return null
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  return { width: view.getUint32(16), height: view.getUint32(20) }
}

function kindOf(file: File): 'png' | 'svg' | null {
  const name = file.name.toLowerCase()
  if (file.type === 'image/png' || (!file.type && name.endsWith('.png'))) return 'png'
  if (file.type === 'image/svg+xml' || (!file.type && name.endsWith('.svg'))) return 'svg'
  return null
}

/** What is wrong with a file chosen as the icon, or null when it will do. */
export async function iconProblem(file: File): Promise<IconProblem | null> {
  const kind = kindOf(file)
  if (!kind) return 'icon_type'
  if (file.size > ICON_MAX_BYTES) return 'icon_size'
  if (kind === 'svg') return null
  const sides = pngSides(new Uint8Array(await file.slice(0, 24).arrayBuffer()))
  if (!sides) return 'icon_type'
  if (sides.width !== sides.height) return 'icon_square'
  if (sides.width < ICON_MIN_SIDE || sides.width > ICON_MAX_SIDE) return 'icon_side'
  return null
}

/** Why a file cannot replace a build's icon: the key of its message. */
export type ReplacementProblem = 'type' | 'size'

const REPLACEMENT_TYPES: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp' }

/** What is wrong with a file chosen to replace a build's icon, or null when it will do. */
export function replacementProblem(file: File): ReplacementProblem | null {
  const ending = file.name.toLowerCase().split('.').pop() ?? ''
  const type = file.type || REPLACEMENT_TYPES[ending]
  if (!type || !Object.values(REPLACEMENT_TYPES).includes(type)) return 'type'
  return file.size > ICON_MAX_BYTES ? 'size' : null
}

/** The address to show an icon from, or null when it may not be shown. */
export function shownIcon(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null
  if (/^data:image\/(png|webp);base64,[A-Za-z0-9+/]+={0,2}$/.test(value)) return value
  try {
    return new URL(value).protocol === 'https:' ? value : null
  } catch {
    return null
  }
}
