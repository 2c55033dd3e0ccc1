// What the password and profile dialogs accept before they ask the server.
export const MIN_PASSWORD_LENGTH = 8
export const MAX_AVATAR_BYTES = 2 * 1024 * 1024

export function canChangePassword(current: string, next: string, again: string): boolean {
  return Boolean(current && next && again) && next.length >= MIN_PASSWORD_LENGTH && next === again && next !== current
}

export const PROFILE_FIELDS = ['name', 'role', 'company', 'phone', 'mobile', 'linkedin', 'x', 'facebook', 'instagram', 'website'] as const
export type ProfileField = (typeof PROFILE_FIELDS)[number]
export type ProfileForm = Record<ProfileField, string>

/** Save is possible with a name and any field changed, compared trimmed. */
export function profileChanged(form: ProfileForm, original: ProfileForm): boolean {
  if (!form.name.trim()) return false
  return PROFILE_FIELDS.some((field) => (form[field] ?? '').trim() !== (original[field] ?? '').trim())
}
