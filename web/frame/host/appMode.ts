// A tab of a type without a panel shows an extension on its own ("app mode")
// when its data names one. Tab data comes from agent replies and notification
// data too, and the server keeps tabs without their data, so the id is read
// from the tab's synced state as well, and only an installed extension the
// user may open is mounted.
import { isExtensionId } from '@modules/extensions/stores/extensionId'

export interface AppModeFacts {
  installedIds: readonly string[]
  /** The permission key of the module's directory, when it has one. */
  componentKeyOf(extensionId: string): string | undefined
  hasComponentAccess(key: string): boolean
}

interface TabLike {
  data?: Record<string, unknown> | null
  state?: Record<string, unknown> | null
}

/** The id the tab names, whether or not it may be shown. */
export function appModeId(tab: TabLike): unknown {
  return tab.data?.extensionId ?? tab.state?.extensionId ?? null
}

/** The extension to mount in app mode, or null when the tab names none or one it may not show. */
export function appModeExtension(tab: TabLike, facts: AppModeFacts): string | null {
  const id = appModeId(tab)
  if (!isExtensionId(id) || !facts.installedIds.includes(id)) return null
  const key = facts.componentKeyOf(id)
  return key && !facts.hasComponentAccess(key) ? null : id
}
