// The files and documents areas' own texts: every supported locale, the same
// keys as en-US, the same placeholders, no empty text.
import { checkTextCatalogues } from '@core/testing/textCatalogues'

checkTextCatalogues({
  files: import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' }),
  documents: import.meta.glob<Record<string, unknown>>('../../documents/lang/*.json', { eager: true, import: 'default' }),
})
