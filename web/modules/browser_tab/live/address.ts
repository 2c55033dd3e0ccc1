// Addresses typed into the live view's field, its history and suggestions.

export const HISTORY_LIMIT = 50
export const SUGGESTION_LIMIT = 6

const SCHEME = /^https?:\/\//i

/** What the field's text opens: nothing for an empty field. */
export function normaliseAddress(text: string): string | null {
  const value = text.trim()
  if (!value) return null
  if (SCHEME.test(value)) return value
  if (!/\s/.test(value) && value.includes('.')) return `https://${value}`
  if (/^[A-Za-z0-9-]+$/.test(value)) return `https://${value}.com`
  return `https://${value}`
}

/** Addresses are shown without their scheme. */
export const withoutScheme = (address: string) => address.replace(SCHEME, '')

/** The history with the address at the front, once, at most 50 long. */
export function remember(history: readonly string[], address: string): string[] {
  return [address, ...history.filter((entry) => entry !== address)].slice(0, HISTORY_LIMIT)
}

/** The history entries holding the text, ignoring case; none for an empty field. */
export function suggestionsFor(history: readonly string[], text: string): string[] {
  const needle = text.trim().toLowerCase()
  if (!needle) return []
  return history.filter((entry) => entry.toLowerCase().includes(needle)).slice(0, SUGGESTION_LIMIT)
}

const IMAGE_FORMATS = ['jpeg', 'png', 'webp']

/** The screenshot as a data address; a format other than jpeg, png or webp is taken as jpeg. */
export function screenshotAddress(base64: string, format: unknown): string {
  const kind = typeof format === 'string' && IMAGE_FORMATS.includes(format.toLowerCase()) ? format.toLowerCase() : 'jpeg'
  return `data:image/${kind};base64,${base64}`
}

/** Ids that may go into a request path. */
export const isSessionId = (value: unknown) => typeof value === 'string' && /^[A-Za-z0-9_-]{1,64}$/.test(value)

/** Canvas pixels of a pointer position: its offset scaled by the canvas's pixel size over its displayed size. */
export function canvasPixels(
  canvas: { width: number; height: number },
  box: { left: number; top: number; width: number; height: number },
  client: { x: number; y: number },
): { x: number; y: number } {
  const sx = box.width ? canvas.width / box.width : 1
  const sy = box.height ? canvas.height / box.height : 1
  return { x: Math.round((client.x - box.left) * sx), y: Math.round((client.y - box.top) * sy) }
}
