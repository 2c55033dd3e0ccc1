// The settings' own texts: every locale carries every en-US text and no other,
// and the roles and section labels read as the interface names them.
import { describe, expect, it } from 'vitest'
import { SUPPORTED_LOCALES } from '@core/i18n/locales'
import { SECTIONS } from '../sections/sectionTable'

const files = import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' })
const catalogue = (locale: string) => files[`./${locale}.json`]

function flat(tree: Record<string, unknown>, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key
    if (value && typeof value === 'object') for (const [k, v] of flat(value as Record<string, unknown>, path)) out.set(k, v)
    else out.set(path, value)
  }
  return out
}

const english = flat(catalogue('en-US'))

describe('settings texts', () => {
  it('exist for exactly the supported locales', () => {
    expect(
      Object.keys(files)
        .map((f) => f.slice(2, -5))
        .sort(),
    ).toEqual([...SUPPORTED_LOCALES].sort())
  })

  it.each(SUPPORTED_LOCALES.filter((l) => l !== 'en-US'))('%s has every en-US text and no other, none empty', (locale) => {
    const own = flat(catalogue(locale))
    expect([...english.keys()].filter((k) => !own.has(k))).toEqual([])
    expect([...own.keys()].filter((k) => !english.has(k))).toEqual([])
    expect([...own].filter(([, v]) => typeof v !== 'string' || v === '').map(([k]) => k)).toEqual([])
  })

  it('label every section and read the en-US names', () => {
    expect(SECTIONS.filter((s) => !english.has(s.labelKey)).map((s) => s.id)).toEqual([])
    expect(SECTIONS.map((s) => english.get(s.labelKey)).slice(0, 4)).toEqual(['AI Credits', 'Travel wallet', 'Payments', 'General'])
    expect(['master', 'owner', 'super_admin', 'member', 'client'].map((r) => english.get(`settings.team.roles.${r}`))).toEqual([
      'Owner',
      'Owner',
      'Super Admin',
      'Member',
      'Client',
    ])
  })
})
