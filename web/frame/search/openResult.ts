// Opening a search result as its tab.
import { useContactsStore } from '../../modules/contacts/stores/contacts'
import { describeError } from '../../core/logging/describeError'
import { openRecordTab } from '../navigation/tabActions'
import { resultKind, resultTab, type SearchHit } from './resultTabs'

/** Opens the result's tab; contacts can go through the contacts store, which loads the record first. */
export async function openResult(hit: SearchHit, { viaContacts = false } = {}): Promise<void> {
  if (viaContacts && resultKind(hit) === 'contacts') {
    try {
      await useContactsStore().openContact(hit.id)
    } catch (error) {
      console.error('Failed to open contact:', describeError(error))
    }
    return
  }
  const tab = resultTab(hit)
  if (tab === undefined) {
    console.warn('Search: no tab for results of kind', resultKind(hit))
    return
  }
  if (tab) openRecordTab(tab.type, tab.resourceId, tab.data)
}
