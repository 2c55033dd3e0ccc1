// The contacts area's own texts in every supported locale.
import { checkTextCatalogues } from '@core/testing/textCatalogues'

checkTextCatalogues({ contacts: import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' }) })
