// The custom domain's address rows: which services get one, and what is sent.

export interface LandingPage {
  id: string | number
  name: string
}

export interface AddressRow {
  key: string
  labelKey: string
  name?: string
}

/** "App" always, "Blog" with the blog module, then one row per landing page. */
export function addressRows(blogInstalled: boolean, pages: readonly LandingPage[]): AddressRow[] {
  return [
    { key: 'app', labelKey: 'app' },
    ...(blogInstalled ? [{ key: 'blog', labelKey: 'blog' }] : []),
    ...pages.map((p) => ({ key: `landing_page_${p.id}`, labelKey: 'landingPage', name: p.name })),
  ]
}

/** The labels that are not blank, trimmed and lower-cased. */
export function subdomainsToSave(labels: Readonly<Record<string, string>>, rows: readonly AddressRow[]): Record<string, string> {
  const out: Record<string, string> = {}
  for (const row of rows) {
    const label = (labels[row.key] ?? '').trim().toLowerCase()
    if (label) out[row.key] = label
  }
  return out
}
