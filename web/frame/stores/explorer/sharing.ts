// Whether a created or changed record may show for the signed-in user.
export interface Sharing {
  is_shared_with_everyone?: boolean
  owner_id?: number | string | null
  created_by?: number | string | null
  shared_user_ids?: (number | string)[] | null
}

const sameUser = (a: unknown, b: number) => a !== null && a !== undefined && a !== '' && Number(a) === b

/**
 * Visible without a sharing block, when shared with everyone, or when the
 * user owns, created or is named in it. Ids compare as numbers; without a
 * known user there is no answer, and the record shows.
 */
export function isVisibleTo(sharing: Sharing | null | undefined, userId: unknown): boolean {
  if (!sharing || typeof sharing !== 'object') return true
  if (sharing.is_shared_with_everyone === true) return true
  if (userId === null || userId === undefined || userId === '' || Number.isNaN(Number(userId))) return true
  const me = Number(userId)
  if (sameUser(sharing.owner_id, me) || sameUser(sharing.created_by, me)) return true
  return Array.isArray(sharing.shared_user_ids) && sharing.shared_user_ids.some((id) => sameUser(id, me))
}
