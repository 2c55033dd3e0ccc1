// Whether a business module is installed: a directory of the workspace
// structure, or one of its business modules, carries its id.
import { useExplorerStore } from '../stores/explorer'

export function isModuleInstalled(moduleId: string): boolean {
  return useExplorerStore().structure.some(
    (d) =>
      d.extension_id === moduleId ||
      (Array.isArray(d.sub_extensions) && d.sub_extensions.some((s: { extension_id?: string }) => s?.extension_id === moduleId)),
  )
}
