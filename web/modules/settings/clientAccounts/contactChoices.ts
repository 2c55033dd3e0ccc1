// The contact picker's choices: what a search answer row shows, and the seed
// contact kept first when the results leave it out.
export interface ContactChoice {
  id: string
  display_name: string
  company: string | null
  email: string | null
  phone: string | null
  subtitle: string | null
}

const text = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null)

export function contactChoice(row: unknown): ContactChoice | null {
  if (!row || typeof row !== 'object') return null
  const r = row as Record<string, unknown>
  const raw = r.contact_id ?? r.id
  if (typeof raw !== 'string' && typeof raw !== 'number') return null
  const id = String(raw)
  const display = text(r.display_name) ?? text(r.name) ?? text(r.company) ?? id
  const company = text(r.company)
  const email = text(r.email)
  const phone = text(r.phone)
  const subtitle = company && company !== display ? company : (email ?? phone)
  return { id, display_name: display, company, email, phone, subtitle }
}

export interface Seed {
  id: string | number
  name?: string | null
}

export function seedChoice(seed: Seed | null | undefined): ContactChoice | null {
  if (!seed || seed.id === null || seed.id === undefined || seed.id === '') return null
  return contactChoice({ id: seed.id, display_name: seed.name })
}

/** The results with the seed first when they do not hold it; only the seed for no results. */
export function withSeed(results: ContactChoice[], seed: ContactChoice | null): ContactChoice[] {
  if (!seed || results.some((c) => c.id === seed.id)) return results
  return [seed, ...results]
}

export const choicesOf = (answer: unknown): ContactChoice[] => {
  const list = Array.isArray(answer)
    ? answer
    : Array.isArray((answer as { data?: unknown })?.data)
      ? (answer as { data: unknown[] }).data
      : []
  return list.map(contactChoice).filter((c): c is ContactChoice => c !== null)
}
