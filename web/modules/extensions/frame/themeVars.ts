// The ten colour variables a bundle styles itself with, computed one way for
// every host of extension code: the theme's text colour at fixed strengths,
// and the theme's own accent colours.
import { validColor } from '@core/theme/colors'

export type ThemeColors = Readonly<Record<string, unknown>>

const TEXT_STRENGTHS: [string, number][] = [
  ['--ext-text-primary', 0.87],
  ['--ext-text-secondary', 0.6],
  ['--ext-text-disabled', 0.38],
  ['--ext-border', 0.12],
  ['--ext-surface', 0.04],
  ['--ext-surface-hover', 0.08],
]

function rgba(hex: string, alpha: number): string {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16))
  return `rgba(${r}, ${g}, ${b}, ${alpha})`
}

export function extensionThemeVars(colors: ThemeColors, dark: boolean): Record<string, string> {
  const text = validColor(colors['on-surface']) ?? (dark ? '#FFFFFF' : '#000000')
  const vars: Record<string, string> = {}
  for (const [name, alpha] of TEXT_STRENGTHS) vars[name] = rgba(text, alpha)
  const fallback = { primary: '#1867C0', error: '#FF5252', success: '#4CAF50', warning: '#FB8C00' }
  for (const [name, value] of Object.entries(fallback)) vars[`--ext-${name}`] = validColor(colors[name]) ?? value
  return vars
}
