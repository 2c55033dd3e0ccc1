// The seven named themes, the sector branding folded into them, and the theme
// the page starts with.
import { relativeLuminance, suitsTheme, validColor } from './colors'
import { isMobileLayout, resolvePortal, sectorBranding, takesBranding, type Portal, type SectorBranding } from './portal'

export const THEME_NAMES = ['light', 'dark', 'vask', 'terminal', 'midnight', 'sunset', 'ocean'] as const
export type ThemeName = (typeof THEME_NAMES)[number]

export interface ThemeDefinition {
  dark: boolean
  colors: Record<string, string>
}

const STATUS = { error: '#FF5252', info: '#2196F3', success: '#4CAF50', warning: '#FFC107' }

// light and dark keep the library's own background and surface colours.
const BASE_THEMES: Record<ThemeName, ThemeDefinition> = {
  light: { dark: false, colors: { primary: '#78716C', secondary: '#424242', accent: '#818CF8', ...STATUS } },
  dark: { dark: true, colors: { primary: '#78716C', secondary: '#424242', accent: '#82B1FF', ...STATUS } },
  vask: {
    dark: true,
    colors: {
      background: '#000000',
      surface: '#0B0B0B',
      'surface-variant': '#161616',
      'surface-bright': '#1F1F1F',
      'surface-light': '#161616',
      'on-surface': '#FFFFFF',
      'on-background': '#FFFFFF',
      primary: '#FFFFFF',
      'on-primary': '#000000',
      secondary: '#9E9E9E',
      'on-secondary': '#000000',
      accent: '#FFFFFF',
      ...STATUS,
      info: '#FFFFFF',
    },
  },
  terminal: {
    dark: true,
    colors: {
      background: '#1a1a1a',
      surface: '#0d0d0d',
      'surface-variant': '#1a2e1a',
      'on-surface': '#33FF33',
      'on-background': '#33FF33',
      primary: '#00FF00',
      secondary: '#00CC00',
      accent: '#66FF66',
      error: '#FF3333',
      info: '#33FF33',
      success: '#00FF00',
      warning: '#FFFF00',
    },
  },
  midnight: {
    dark: true,
    colors: {
      background: '#0F0E17',
      surface: '#1A1829',
      'surface-variant': '#252338',
      'on-surface': '#FFFFFE',
      'on-background': '#A7A9BE',
      primary: '#7F5AF0',
      secondary: '#2CB67D',
      accent: '#E16162',
      error: '#E16162',
      info: '#7F5AF0',
      success: '#2CB67D',
      warning: '#FFD803',
    },
  },
  sunset: {
    dark: false,
    colors: {
      background: '#FFF8F0',
      surface: '#FFFFFF',
      'surface-variant': '#FFF0E0',
      'on-surface': '#2D1B08',
      'on-background': '#5C3D1F',
      primary: '#E8553A',
      secondary: '#F2994A',
      accent: '#F2C94C',
      error: '#EB5757',
      info: '#E8553A',
      success: '#27AE60',
      warning: '#F2994A',
    },
  },
  ocean: {
    dark: true,
    colors: {
      background: '#0A192F',
      surface: '#112240',
      'surface-variant': '#1D3456',
      'on-surface': '#CCD6F6',
      'on-background': '#8892B0',
      primary: '#64FFDA',
      secondary: '#57CBB6',
      accent: '#64FFDA',
      error: '#FF6B6B',
      info: '#64FFDA',
      success: '#64FFDA',
      warning: '#FFD93D',
    },
  },
}

const BRANDABLE: ThemeName[] = ['light', 'dark', 'midnight', 'sunset', 'ocean']

export const isThemeName = (value: unknown): value is ThemeName =>
  typeof value === 'string' && (THEME_NAMES as readonly string[]).includes(value)

function brandTheme(theme: ThemeDefinition, branding: SectorBranding): void {
  const brand = validColor(branding.primary_color)
  if (!brand) return
  const text = validColor(branding.primary_text_color)
  const luminance = relativeLuminance(brand)
  const tooLight = !theme.dark && luminance > 0.75
  const tooDark = theme.dark && luminance < 0.08
  let swapped = false
  if (!tooLight && !tooDark) {
    theme.colors.primary = brand
    theme.colors['on-primary'] = text ?? (luminance > 0.45 ? '#000000' : '#FFFFFF')
  } else if (text && suitsTheme(text, theme.dark)) {
    // The brand colour would vanish on this theme; its text colour stands in.
    theme.colors.primary = text
    theme.colors['on-primary'] = brand
    swapped = true
  }
  if (text && !swapped) theme.colors['on-primary'] = text
  const accent = validColor(branding.accent_color)
  if (accent) theme.colors.accent = accent
}

/** The theme set as the page starts: the base themes, with the sector's colours where the portal takes them. */
export function buildThemes(
  branding: SectorBranding = sectorBranding(),
  portal: Portal = resolvePortal(branding),
): Record<ThemeName, ThemeDefinition> {
  const themes = structuredClone(BASE_THEMES)
  if (takesBranding(portal) && validColor(branding.primary_color)) {
    for (const name of BRANDABLE) brandTheme(themes[name], branding)
  }
  return themes
}

/** The themes without any branding, for a page whose workspace has none. */
export const unbrandedThemes = (): Record<ThemeName, ThemeDefinition> => structuredClone(BASE_THEMES)

export function defaultThemeFor(portal: Portal, branding: SectorBranding = sectorBranding()): ThemeName {
  switch (portal) {
    case 'tenant':
    case 'build':
    case 'app':
      return isThemeName(branding.default_theme) ? branding.default_theme : 'light'
    case 'developer':
      return 'vask'
    case 'network':
      return 'light'
    default:
      return 'midnight'
  }
}

export function themeStorageKey(portal: Portal = resolvePortal()): string {
  return `wvo-theme-${portal}${isMobileLayout() ? '-mobile' : ''}`
}

function readSavedTheme(): string | null {
  try {
    return localStorage.getItem(themeStorageKey())
  } catch {
    return null
  }
}

export function saveThemePreference(name: string): void {
  try {
    localStorage.setItem(themeStorageKey(), name)
  } catch {
    // storage unavailable: the theme holds for this page only
  }
}

export function hasSavedTheme(): boolean {
  return isThemeName(readSavedTheme())
}

/** The saved theme when it is one of the seven, else the portal's default. */
export function initialThemeName(portal: Portal = resolvePortal(), branding: SectorBranding = sectorBranding()): ThemeName {
  const saved = readSavedTheme()
  return isThemeName(saved) ? saved : defaultThemeFor(portal, branding)
}
