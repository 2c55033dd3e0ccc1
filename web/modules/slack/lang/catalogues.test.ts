// The Slack area's own texts in every supported locale.
import { checkTextCatalogues } from '@core/testing/textCatalogues'

checkTextCatalogues({ ext_slack: import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' }) })
