// Paste to create: the clipboard text of a paste on a board, outside fields,
// read into the prefill of a new deal or candidate.

export const PASTE_MIN = 5
export const PASTE_MAX = 2000

/** The trimmed text, or null when it is too short or too long to be a record. */
export function pasteText(raw: string | null | undefined): string | null {
  const text = (raw ?? '').trim()
  return text.length < PASTE_MIN || text.length > PASTE_MAX ? null : text
}

/** A paste into a field, a text area or editable content is the field's own. */
export function pastedIntoField(target: EventTarget | null): boolean {
  const el = target as (Element & { isContentEditable?: boolean }) | null
  if (!el || typeof el.closest !== 'function') return false
  if (el.isContentEditable) return true
  return el.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]') !== null
}

const EMAIL = /[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}/
const PHONE = /\+?\d[\d\s().-]{7,}\d/
const MONEY = /[$£€]\s?\d[\d,]*(?:\.\d{1,2})?(?!\d)|\d[\d,]*(?:\.\d{1,2})?\s?(?:USD|GBP|EUR)\b/i
const LINKEDIN = /(?:https?:\/\/)?(?:www\.)?linkedin\.com\/in\/[A-Za-z0-9_%-]+\/?/i
// "Label: text", but not the "https://" of an address.
const LABELLED = /^([^:/]{1,40}):(?!\/\/)\s*(.+)$/

const lines = (text: string) =>
  text
    .split(/\r?\n|\r/)
    .map((l) => l.trim())
    .filter(Boolean)

const money = (text: string): number | null => {
  const n = Number(text.replace(/[^\d.]/g, ''))
  return text.replace(/[^\d]/g, '') === '' || !Number.isFinite(n) ? null : n
}

const firstMatch = (all: string[], pattern: RegExp) => {
  for (const line of all) {
    const m = pattern.exec(line)
    if (m) return m[0]
  }
  return null
}

const labelled = (all: string[]) =>
  all.flatMap((line) => {
    const m = LABELLED.exec(line)
    return m ? [{ label: m[1].trim().toLowerCase(), text: m[2].trim() }] : []
  })

const has = (label: string, words: string[]) => words.some((w) => label.includes(w))

export interface DealPrefill {
  name: string
  company: string | null
  email: string | null
  phone: string | null
  value: number | null
  source: string | null
}

export function parseDealPaste(raw: string | null | undefined): DealPrefill | null {
  const text = pasteText(raw)
  if (!text) return null
  const all = lines(text)
  const name = all[0]
  if (!name) return null
  const found = firstMatch(all, MONEY)
  const out: DealPrefill = {
    name,
    company: null,
    email: firstMatch(all, EMAIL),
    phone: firstMatch(all, PHONE),
    value: found === null ? null : money(found),
    source: null,
  }
  for (const { label, text: value } of labelled(all)) {
    if (has(label, ['company', 'organisation', 'organization'])) out.company = value
    else if (label.includes('email')) out.email = value
    else if (has(label, ['phone', 'tel'])) out.phone = value
    else if (has(label, ['value', 'amount', 'budget'])) out.value = money(value)
    else if (label.includes('source')) out.source = value
  }
  return out
}

export interface CandidatePrefill {
  name: string
  current_company: string | null
  email: string | null
  phone: string | null
  role_title: string | null
  linkedin: string | null
  skills: string[]
  salary_expectation: string | null
}

export function parseCandidatePaste(raw: string | null | undefined): CandidatePrefill | null {
  const text = pasteText(raw)
  if (!text) return null
  const all = lines(text)
  const name = all[0]
  if (!name) return null
  const out: CandidatePrefill = {
    name,
    current_company: null,
    email: firstMatch(all, EMAIL),
    phone: firstMatch(all, PHONE),
    role_title: null,
    linkedin: firstMatch(all, LINKEDIN),
    skills: [],
    salary_expectation: null,
  }
  for (const { label, text: value } of labelled(all)) {
    if (has(label, ['company', 'employer', 'organisation', 'organization'])) out.current_company = value
    else if (label.includes('email')) out.email = value
    else if (label.includes('linkedin')) out.linkedin = value
    else if (has(label, ['phone', 'tel'])) out.phone = value
    else if (has(label, ['role', 'position', 'title', 'vacancy'])) out.role_title = value
    else if (label.includes('skill'))
      out.skills = value
        .split(/[,;]/)
        .map((s) => s.trim())
        .filter(Boolean)
    else if (has(label, ['salary', 'expectation'])) out.salary_expectation = value
  }
  return out
}
