// How an extension is drawn wherever it is listed: its colour, its icon and
// its name and description as the catalogue translates them. Records come
// from the server, so a colour reaches a style only in a strict form.
import { isFontAwesomeIcon } from '@frame/icons'
import { validColor } from '@core/theme/colors'
import { isDesktop } from '@core/bridge/native'

const NAMED_COLOURS: Record<string, string> = {
  primary: '#1867C0',
  secondary: '#5CBBF6',
  success: '#4CAF50',
  info: '#2196F3',
  warning: '#FB8C00',
  error: '#FF5252',
}
export const DEFAULT_COLOUR = '#666'
export const DEFAULT_ICON = 'mdi-puzzle-outline'

const BYTE = '(?:25[0-5]|2[0-4]\\d|1\\d\\d|\\d?\\d)'
const ALPHA = '(?:0|1|0?\\.\\d+|1\\.0+)'
const RGB = new RegExp(`^rgba?\\(\\s*${BYTE}\\s*,\\s*${BYTE}\\s*,\\s*${BYTE}\\s*(?:,\\s*${ALPHA}\\s*)?\\)$`, 'i')

/** A theme name's fixed colour, a hex or a plain rgb()/rgba() colour as given, else grey. */
export function extensionColour(value: unknown): string {
  if (typeof value !== 'string') return DEFAULT_COLOUR
  const text = value.trim()
  if (NAMED_COLOURS[text]) return NAMED_COLOURS[text]
  if (text.startsWith('#')) return validColor(text) ? text : DEFAULT_COLOUR
  return RGB.test(text) ? text : DEFAULT_COLOUR
}

/** A logo is shown only from a web address or an inline raster image. */
export function extensionLogo(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null
  if (/^data:image\/(png|webp|jpeg);base64,[A-Za-z0-9+/=]+$/.test(value)) return value
  try {
    return new URL(value).protocol === 'https:' ? value : null
  } catch {
    return null
  }
}

export interface ExtensionIconLook {
  logo: string | null
  fontAwesome: string | null
  mdi: string
  colour: string
}

export function extensionIconLook(record: { icon?: unknown; logo?: unknown; color?: unknown } | null | undefined): ExtensionIconLook {
  const icon = typeof record?.icon === 'string' && record.icon ? record.icon : null
  return {
    logo: extensionLogo(record?.logo),
    fontAwesome: icon && isFontAwesomeIcon(icon) ? icon : null,
    mdi: icon && !isFontAwesomeIcon(icon) ? icon : DEFAULT_ICON,
    colour: extensionColour(record?.color),
  }
}

/** The catalogue's key prefix of an extension: "ext_" added unless the id has it. */
export const extensionTextKey = (id: string) => (id.startsWith('ext_') ? id : `ext_${id}`)

/** Whether the page runs inside the desktop shell, where desktop-only extensions work. */
export const inDesktopShell = (): boolean => isDesktop
