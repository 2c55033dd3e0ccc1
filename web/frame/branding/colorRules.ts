// The colour rules of the branding pickers.
const FULL_HEX = /^#[0-9a-f]{6}$/i

/** A picked colour as it may be stored: its first seven characters when they are "#RRGGBB", else nothing. */
export function pickedHex(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const cut = value.trim().slice(0, 7)
  return FULL_HEX.test(cut) ? cut : null
}

/** Black or white text for the preview bar: 0.299 R + 0.587 G + 0.114 B over 255, above 0.5 giving black. */
export function previewTextOn(hex: string): string {
  const digits = hex.replace('#', '')
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16))
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.5 ? '#000000' : '#FFFFFF'
}

export const BAR_SWATCHES = [
  ['#0066CC', '#1976D2', '#3F51B5', '#7C3AED', '#9C27B0'],
  ['#10B981', '#14B8A6', '#06B6D4', '#F59E0B', '#F97316'],
  ['#F43F5E', '#EF4444', '#EC4899', '#475569', '#3F3F46'],
  ['#78716C', '#1F2937', '#0F172A', '#000000', '#FFFFFF'],
]

export const TEXT_SWATCHES = [
  ['#FFFFFF', '#FAFAFA', '#E0E0E0', '#BDBDBD', '#9E9E9E'],
  ['#616161', '#424242', '#212121', '#000000', '#FFD700'],
  ['#FFC107', '#FF9800', '#FF6F61', '#F43F5E', '#EF4444'],
  ['#00BCD4', '#14B8A6', '#84CC16', '#38BDF8', '#A78BFA'],
]
