// The signed-in user's access to the frame's views, for code outside components.
import { usePermissions } from '../permissions/usePermissions'

export function hasComponentAccess(key: string): boolean {
  return usePermissions().hasComponentAccess(key)
}
