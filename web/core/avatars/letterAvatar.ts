// Letter avatars, shown where a record has no logo of its own. Three rules:
// a mail sender's initial on one of 20 colours picked by a hash of the name,
// a recipient's initials on a colour by kind, and a card's initials.

export const SENDER_COLOURS = Object.freeze([
  '#D50000',
  '#C51162',
  '#AA00FF',
  '#6200EA',
  '#304FFE',
  '#2962FF',
  '#0091EA',
  '#00B8D4',
  '#00BFA5',
  '#00C853',
  '#64DD17',
  '#AEEA00',
  '#FFD600',
  '#FFAB00',
  '#FF6D00',
  '#DD2C00',
  '#3E2723',
  '#455A64',
  '#546E7A',
  '#37474F',
])

const text = (value: unknown): string => (typeof value === 'string' ? value : '')

/** A sender's initial: the first letter, upper-cased, once markup quote characters are gone; "?" when none is left. */
export function senderInitial(name: unknown): string {
  const first = Array.from(
    text(name)
      .replace(/[<>"']/g, '')
      .trim(),
  )[0]
  return first ? first.toUpperCase() : '?'
}

/** The string hash of the sender colour: h = c + (h << 5) − h over the UTF-16 codes, the shift on 32 bits. */
export function senderHash(name: unknown): number {
  const given = text(name)
  let h = 0
  for (let i = 0; i < given.length; i++) h = given.charCodeAt(i) + (h << 5) - h
  return h
}

export function senderColour(name: unknown): string {
  return SENDER_COLOURS[Math.abs(senderHash(name)) % SENDER_COLOURS.length]
}

/** One word gives its first two letters, more the first letters of the first and last words; empty when blank. */
function wordInitials(name: unknown): string {
  const words = text(name).trim().split(/\s+/).filter(Boolean)
  if (words.length === 0) return ''
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('')
  return Array.from(words[0])[0] + Array.from(words[words.length - 1])[0]
}

/** A recipient's initials, upper-cased; "?" without a name. */
export function recipientInitials(name: unknown): string {
  return wordInitials(name).toUpperCase() || '?'
}

export type RecipientKind = 'group' | 'user' | 'contact'

const RECIPIENT_COLOURS = Object.freeze(['blue', 'green', 'orange', 'purple', 'teal', 'pink', 'indigo', 'cyan'])

/** Teal for groups, indigo for users, grey without a name, else by the sum of the name's character codes. */
export function recipientColour(name: unknown, kind: RecipientKind = 'contact'): string {
  if (kind === 'group') return 'teal'
  if (kind === 'user') return 'indigo'
  const given = text(name).trim()
  if (given === '') return 'grey'
  let sum = 0
  for (let i = 0; i < given.length; i++) sum += given.charCodeAt(i)
  return RECIPIENT_COLOURS[sum % RECIPIENT_COLOURS.length]
}

/** A card's initials from the first of display name, name and company that has any; "·" when none has. */
export function cardInitials(...names: unknown[]): string {
  for (const name of names) {
    const initials = wordInitials(name)
    if (initials) return initials
  }
  return '·'
}
