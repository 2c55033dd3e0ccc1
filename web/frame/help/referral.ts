// Referral invitations: entries typed one per line or separated by commas or
// semicolons, and the reward in the interface's money format.
export const splitEntries = (text: string): string[] =>
  String(text ?? '')
    .split(/[\n,;]+/)
    .map((entry) => entry.trim())
    .filter(Boolean)

export function formatReward(amount: number, currency: string, locale: string): string {
  try {
    return new Intl.NumberFormat(locale, { style: 'currency', currency }).format(amount)
  } catch {
    return `${currency} ${Number(amount).toFixed(2)}`
  }
}

const RESULT_TEXTS: Record<string, string> = {
  self: 'network.gc_re_result_self',
  already_member: 'network.gc_re_result_member',
  invalid: 'network.gc_re_result_invalid',
  sms_not_configured: 'network.gc_re_result_sms_off',
}

export const resultTextKey = (error: string | null | undefined): string => RESULT_TEXTS[error ?? ''] ?? 'network.gc_re_result_failed'
