// Colours that come from the server reach CSS only in plain hexadecimal form;
// anything else could carry other CSS into a style.
const HEX = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i

export function safeColor(value: unknown, fallback: string | null = null): string | null {
  return typeof value === 'string' && HEX.test(value.trim()) ? value.trim() : fallback
}

function channels(hex: string): [number, number, number] {
  let digits = hex.slice(1)
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join('')
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16)) as [number, number, number]
}

/** Relative luminance, 0 for black to 1 for white. */
export function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((c) => {
    const s = c / 255
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
  })
  return 0.2126 * r + 0.7152 * g + 0.0722 * b
}

/** Black or white text for a background: black above a luminance of 0.45. */
export function textOn(hex: string): string {
  return luminance(hex) > 0.45 ? '#000000' : '#FFFFFF'
}
