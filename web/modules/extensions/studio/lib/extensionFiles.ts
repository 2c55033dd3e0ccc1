// The files the explorer lists for one developer extension, from what its
// record and manifest hold.
import type { DeveloperExtension } from '../stores/developerExtension'

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const present = (v: unknown) => v !== null && v !== undefined && v !== '' && !(isObject(v) && Object.keys(v).length === 0)

export function extensionFiles(ext: DeveloperExtension): string[] {
  const manifest = isObject(ext.manifest) ? ext.manifest : {}
  const files = isObject(manifest.files) ? manifest.files : {}
  const dataModel = isObject(manifest.data_model) ? manifest.data_model : {}
  const out = ['manifest.json', 'index.js']
  if ('toolkit.js' in files || 'toolkit' in files || present(ext.toolkit)) out.push('toolkit.js')
  if (present(ext.credentials_schema)) out.push('credentials.json')
  if ('tables' in dataModel || present(ext.data_model_config)) out.push('data-model.json')
  if (typeof manifest.permissions === 'string' || present(ext.permissions_config)) out.push('permissions.json')
  if (typeof manifest.mentions === 'string' || present(ext.mentions_config)) out.push('mentions.json')
  if (present(manifest.lang) || present(ext.readme_locales) || present(ext.lang_files)) out.push('lang/')
  if (present(ext.readme) || present(ext.readme_locales)) out.push('README.md')
  return out
}

export function fileLook(name: string): { icon: string; color: string | null } {
  if (name === 'lang/') return { icon: 'mdi-translate', color: '#66BB6A' }
  if (name.endsWith('.json')) return { icon: 'mdi-code-json', color: '#F9A825' }
  if (name.endsWith('.js')) return { icon: 'mdi-language-javascript', color: '#F7DF1E' }
  if (name.endsWith('.md')) return { icon: 'mdi-language-markdown', color: '#2196F3' }
  if (name.endsWith('.php')) return { icon: 'mdi-language-php', color: '#777BB3' }
  return { icon: 'mdi-file-outline', color: null }
}
