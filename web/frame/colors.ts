// Colours that come from the server reach CSS only in plain hexadecimal form;
// anything else could carry other CSS into a style.
import { relativeLuminance, textOn as themeTextOn, validColor } from '../core/theme/colors'

export function safeColor(value: unknown, fallback: string | null = null): string | null {
  return validColor(value) ?? fallback
}

export const luminance = relativeLuminance

/** Black or white text for a background: black above a luminance of 0.45. */
export function textOn(hex: string): string {
  return themeTextOn(hex, 0.45)
}
