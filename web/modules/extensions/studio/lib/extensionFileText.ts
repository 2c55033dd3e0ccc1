// The text of one file of a developer extension, taken from its record by
// path; null when the record does not carry that file.
import { apiPath } from '@core/http/apiPath'
import type { DeveloperExtension } from '../stores/developerExtension'

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

function shown(value: unknown): string | null {
  if (value === null || value === undefined || value === '') return null
  return typeof value === 'string' ? value : JSON.stringify(value, null, 2)
}

export function extensionFileText(ext: DeveloperExtension, path: string): string | null {
  const manifest = isObject(ext.manifest) ? ext.manifest : null
  const locale = /^lang\/([^/]+)\.json$/.exec(path)?.[1]
  if (locale !== undefined) {
    const files = isObject(ext.lang_files) ? ext.lang_files : {}
    return Object.hasOwn(files, locale) ? shown(files[locale]) : null
  }
  switch (path) {
    case 'manifest.json':
      return shown(manifest)
    case 'index.js':
      return shown(ext.bundle_js)
    case 'toolkit.js':
      return shown(ext.toolkit)
    case 'credentials.json':
      return shown(ext.credentials_schema)
    case 'data-model.json':
      return shown(manifest?.data_model)
    case 'permissions.json':
      return shown(ext.permissions_config)
    case 'mentions.json':
      return shown(ext.mentions_config)
    case 'README.md':
      return shown(ext.readme)
    default:
      return null
  }
}

/** "512 B" under 1,024 bytes, else kilobytes with one decimal. */
export function fileSize(text: string): string {
  const bytes = new TextEncoder().encode(text).length
  return bytes < 1024 ? `${bytes} B` : `${(bytes / 1024).toFixed(1)} KB`
}

/** The request path of one file: each segment encoded on its own, "/" kept; an empty or dot segment throws. */
export function extensionFilePath(id: number, path: string): string {
  return `${apiPath`/developer/extensions/${id}/files`}/${path
    .split('/')
    .map((part) => apiPath`${part}`)
    .join('/')}`
}
