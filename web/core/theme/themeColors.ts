// Colours that reach the live theme set after the page has started: the
// theme colours of the server's branding, and dropping a branding that
// belongs to another workspace.
import type { ThemeInstance } from 'vuetify'
import { suitsTheme, textOn, validColor } from './colors'
import { buildThemes, unbrandedThemes, type ThemeDefinition, type ThemeName } from './themes'

let instance: ThemeInstance | null = null
// The themes as built at page start; server colours are laid over these.
let baseThemes: Record<ThemeName, ThemeDefinition> = buildThemes()
let applied: { primary: string | null; secondary: string | null } = { primary: null, secondary: null }

type Painted = 'primary' | 'on-primary' | 'secondary' | 'accent'

export function registerThemeInstance(theme: ThemeInstance): void {
  instance = theme
  paint()
}

function wanted(base: ThemeDefinition): Record<Painted, string | undefined> {
  const colors = {
    primary: base.colors.primary,
    'on-primary': base.colors['on-primary'],
    secondary: base.colors.secondary,
    accent: base.colors.accent,
  }
  if (applied.primary && suitsTheme(applied.primary, base.dark)) {
    colors.primary = applied.primary
    colors['on-primary'] = textOn(applied.primary, 0.45)
  }
  if (applied.secondary) colors.secondary = applied.secondary
  return colors
}

function paint(): void {
  if (!instance) return
  const live = instance.themes.value
  for (const [name, base] of Object.entries(baseThemes)) {
    const target = live[name]
    if (!target) continue
    for (const [key, value] of Object.entries(wanted(base))) {
      // A colour the theme leaves to the library is worked out by it again.
      if (value === undefined) delete target.colors[key]
      else if (target.colors[key] !== value) target.colors[key] = value
    }
  }
}

/**
 * Lays the server's theme colours over every theme; a value that is not a
 * valid colour counts as none, and clearing one brings back the theme's own.
 */
export function applyServerThemeColors(primary: unknown, secondary: unknown): void {
  const next = { primary: validColor(primary), secondary: validColor(secondary) }
  if (next.primary === applied.primary && next.secondary === applied.secondary) return
  applied = next
  paint()
}

/**
 * Takes the sector's colours out of the themes: the branding belongs to
 * another workspace. `themeName` replaces a theme that came from it.
 */
export function dropThemeBranding(themeName: ThemeName | null): void {
  baseThemes = unbrandedThemes()
  paint()
  if (instance && themeName && instance.global.name.value !== themeName) instance.change(themeName)
}
