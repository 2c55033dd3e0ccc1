// The workspace's phone numbers as the account menu lists them.
export interface PhoneNumberEntry {
  number: string
  flag: string
  labelKey: string
}

/** The flag emoji of a two-letter country code. */
export function flagOf(code: unknown): string {
  if (typeof code !== 'string' || !/^[A-Za-z]{2}$/.test(code)) return ''
  return String.fromCodePoint(...[...code.toUpperCase()].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65))
}

export function capabilityKey(capabilities: unknown): string {
  const caps = capabilities && typeof capabilities === 'object' ? (capabilities as Record<string, unknown>) : {}
  const has = (name: string) => Object.entries(caps).some(([key, on]) => key.toLowerCase() === name && on === true)
  const voice = has('voice')
  const sms = has('sms')
  if (voice && sms) return 'ext_dialer.numberVoiceSms'
  if (voice) return 'ext_dialer.numberVoiceOnly'
  if (sms) return 'ext_dialer.numberSmsOnly'
  return 'ext_dialer.voiceNumber'
}

const withPlus = (number: string) => (number.startsWith('+') ? number : `+${number}`)

export function phoneNumbers(settings: unknown): PhoneNumberEntry[] {
  const s = (settings ?? {}) as { numbers?: unknown; phone_number?: unknown; has_number?: unknown }
  const list = Array.isArray(s.numbers) && s.numbers.length ? s.numbers : s.has_number && s.phone_number ? [s.phone_number] : []
  return list.flatMap((entry): PhoneNumberEntry[] => {
    const record = (typeof entry === 'string' ? { number: entry } : entry) as Record<string, unknown>
    const number = [record.number, record.phone_number].find((v) => typeof v === 'string' && v.trim()) as string | undefined
    if (!number) return []
    return [{ number: withPlus(number.trim()), flag: flagOf(record.country_code), labelKey: capabilityKey(record.capabilities) }]
  })
}
