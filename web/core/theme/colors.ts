// Colour helpers for the theme set. Branding colours come from the workspace
// server, so every one is checked before it reaches a theme or a style.

const HEX_COLOR = /^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i

/**
 * The colour as "#RRGGBB" (or "#RRGGBBAA"), or null when it is not a hex
 * colour. Short forms are expanded so the luminance sees three pairs.
 */
export function validColor(value: unknown): string | null {
  if (typeof value !== 'string') return null
  const text = value.trim()
  if (!HEX_COLOR.test(text)) return null
  if (text.length === 4) return `#${[...text.slice(1)].map((c) => c + c).join('')}`.toUpperCase()
  return text.toUpperCase()
}

function linear(pair: string): number {
  const c = parseInt(pair, 16) / 255
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
}

/** WCAG relative luminance of "#RRGGBB"; 0.5 when the text holds fewer than three pairs. */
export function relativeLuminance(color: string): number {
  const pairs = color.replace('#', '').match(/.{1,2}/g) ?? []
  if (pairs.length < 3) return 0.5
  const [r, g, b] = pairs as [string, string, string]
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)
}

/** Black text on light colours, white on dark ones. */
export function textOn(color: string, threshold: number, darkText = '#000000'): string {
  return relativeLuminance(color) > threshold ? darkText : '#FFFFFF'
}

/** A colour suits a theme unless it is too light for a light theme or too dark for a dark one. */
export function suitsTheme(color: string, dark: boolean): boolean {
  const luminance = relativeLuminance(color)
  return dark ? luminance >= 0.08 : luminance <= 0.75
}
