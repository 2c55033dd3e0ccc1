// The stores and services the tree works with, gathered once.
import { i18n } from '../../core/i18n'
import { useComposeStore } from '../../modules/inbox/stores/compose'
import { useDocumentsStore } from '../../modules/documents/stores/documents'
import { useFilesStore } from '../../modules/files/stores/files'
import { useInboxStore } from '../../modules/inbox/stores/inbox'
import { useExplorerStore } from '../stores/explorer'
import { openRecordTab } from '../navigation/tabActions'
import { hasComponentAccess } from '../navigation/access'
import type { TreeDeps } from './treeActions'

export function treeDeps(): TreeDeps {
  const explorer = useExplorerStore()
  const files = useFilesStore()
  const documents = useDocumentsStore()
  const compose = useComposeStore()
  const inbox = useInboxStore()
  return {
    open: (type, resourceId, data, options) => openRecordTab(type, resourceId, data, options),
    openDirectory: (name) => {
      const directory = explorer.structure.find((d) => d.name === name)
      if (directory) explorer.openDirectoryTab(null, directory, { hasComponentAccess })
    },
    hasComponentAccess,
    get entityTabTypeMap() {
      return explorer.entityTabTypeMap
    },
    get inboxCount() {
      return inbox.inboxes.length
    },
    t: (key) => i18n.global.t(key),
    files,
    documents,
    listDrafts: (id) => compose.listDrafts(id),
    refreshIndex: (name) => explorer.refreshIndex(name),
  }
}
