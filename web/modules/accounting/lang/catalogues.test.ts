// The accounting area's own texts in every supported locale.
import { checkTextCatalogues } from '@core/testing/textCatalogues'

checkTextCatalogues({ accounting: import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' }) })
