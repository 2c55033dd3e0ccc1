// What the document view derives from its record and the workspace: the name
// an export is saved under, the letterhead's lines and the legal footer line.

/** The export name: no characters a file system refuses, white space made single, at most 80 characters. */
export function safeDocumentName(title: unknown, name?: unknown): string {
  const source = String(title || name || 'Untitled')
  const cleaned = source
    .replace(/[\\/:*?"<>|]/g, '')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 80)
    .trim()
  return cleaned || 'Untitled'
}

/** The company information as letterhead lines: trimmed, empty ones dropped. */
export function letterheadLines(info: unknown): string[] {
  if (typeof info !== 'string') return []
  return info
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter(Boolean)
}

export interface LegalField {
  key: string
  label_key?: string
}

export interface LegalFieldSet {
  universal: LegalField[]
  groups: { country_codes: string[]; fields: LegalField[] }[]
  fallback: { fields: LegalField[] }
}

export type Translate = (key: string) => string | null

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : [])

/** The field definitions from the server's answer, with every part present. */
export function legalFieldSet(answer: unknown): LegalFieldSet {
  const body = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>
  const fallback = (body.fallback && typeof body.fallback === 'object' ? body.fallback : {}) as Record<string, unknown>
  return {
    universal: listOf<LegalField>(body.universal),
    groups: listOf<{ country_codes?: unknown; fields?: unknown }>(body.groups).map((g) => ({
      country_codes: listOf<string>(g.country_codes),
      fields: listOf<LegalField>(g.fields),
    })),
    fallback: { fields: listOf<LegalField>(fallback.fields) },
  }
}

/** The legal values: the answer's `data`, else its `value`, else the answer itself. */
export function legalValuesOf(answer: unknown): Record<string, string> {
  const body = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>
  const inner = body.data ?? body.value ?? body
  if (!inner || typeof inner !== 'object' || Array.isArray(inner)) return {}
  const out: Record<string, string> = {}
  for (const [key, value] of Object.entries(inner)) if (typeof value === 'string' || typeof value === 'number') out[key] = String(value)
  return out
}

/** A field's label: its translation when one exists, else its key in words. */
export function legalFieldLabel(field: LegalField, translate: Translate): string {
  const translated = field.label_key ? translate(field.label_key) : null
  if (translated) return translated
  return field.key
    .split('_')
    .filter(Boolean)
    .map((word) => word[0].toUpperCase() + word.slice(1))
    .join(' ')
}

const valueOf = (values: Record<string, string>, key: string) => (values[key] ?? '').trim()

/** "Label: value" for each universal field that has a value (the letterhead's legal lines). */
export function universalLegalEntries(set: LegalFieldSet, values: Record<string, string>, translate: Translate): string[] {
  return set.universal.filter((f) => valueOf(values, f.key)).map((f) => `${legalFieldLabel(f, translate)}: ${valueOf(values, f.key)}`)
}

/**
 * The footer's legal line for a country: the registered office first (its
 * line breaks as commas), then the group's other fields that have values.
 */
export function legalFooterLine(set: LegalFieldSet, values: Record<string, string>, countryCode: string, translate: Translate): string {
  const code = countryCode.toUpperCase()
  const group = set.groups.find((g) => g.country_codes.some((c) => String(c).toUpperCase() === code)) ?? set.fallback
  const parts: string[] = []
  const office = valueOf(values, 'registered_office')
  if (office) {
    const definition = group.fields.find((f) => f.key === 'registered_office')
    const label = definition ? legalFieldLabel(definition, translate) : (translate('documents.registeredOffice') ?? 'Registered Office')
    parts.push(`${label}: ${office.replace(/(\r?\n)+/g, ', ')}`)
  }
  for (const field of group.fields) {
    if (field.key === 'registered_office') continue
    const value = valueOf(values, field.key)
    if (value) parts.push(`${legalFieldLabel(field, translate)}: ${value}`)
  }
  return parts.join(' | ')
}
