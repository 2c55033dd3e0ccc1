// The terms a developer accepts before an extension goes public: a page asset
// whose placeholders name the platform, its legal entity and the governing
// jurisdiction. Fetched once per page.
export interface TermsSection {
  heading: string
  body: string
}

export interface PublicTerms {
  title: string
  version: string
  effective_date: string
  preamble: string
  sections: TermsSection[]
  governing_law?: string
}

export const TERMS_URL = '/legal/public-extension-terms.json'

const PLACEHOLDERS: Readonly<Record<string, string>> = {
  '{{COMPANY_NAME}}': 'Platform',
  '{{LEGAL_ENTITY}}': 'Platform',
  '{{JURISDICTION}}': 'England and Wales',
}

export const fillPlaceholders = (text: string) =>
  Object.entries(PLACEHOLDERS).reduce((out, [placeholder, value]) => out.replaceAll(placeholder, value), text)

const textOf = (v: unknown) => (typeof v === 'string' ? fillPlaceholders(v) : '')

/** The asset's terms with every text filled in, or null when it is not in that shape. */
export function readTerms(raw: unknown): PublicTerms | null {
  if (typeof raw !== 'object' || raw === null) return null
  const r = raw as Record<string, unknown>
  if (typeof r.title !== 'string' || !Array.isArray(r.sections)) return null
  const terms: PublicTerms = {
    title: textOf(r.title),
    version: textOf(r.version),
    effective_date: textOf(r.effective_date),
    preamble: textOf(r.preamble),
    sections: r.sections
      .filter((s): s is Record<string, unknown> => typeof s === 'object' && s !== null)
      .map((s) => ({ heading: textOf(s.heading), body: textOf(s.body) })),
  }
  if (typeof r.governing_law === 'string') terms.governing_law = textOf(r.governing_law)
  return terms
}

let loaded: Promise<PublicTerms | null> | null = null

export function loadPublicTerms(fetcher: typeof fetch = fetch): Promise<PublicTerms | null> {
  loaded ??= fetcher(TERMS_URL)
    .then((r) => (r.ok ? r.json() : null))
    .then(readTerms)
    .catch(() => null)
    .then((terms) => {
      if (!terms) loaded = null
      return terms
    })
  return loaded
}
