import { describe, expect, it } from 'vitest'
import { helpLocaleFor, helpLocales, loadHelpPages, parseFrontMatter, searchPages, toHelpPage, visiblePages } from './helpPages'

const INTERFACE_LOCALES = [
  'en-US',
  'en-GB',
  'de-DE',
  'es-ES',
  'es-419',
  'fr-FR',
  'it-IT',
  'ja-JP',
  'pt-BR',
  'nl-NL',
  'el-GR',
  'fi-FI',
  'et-EE',
  'lv-LV',
  'lt-LT',
  'sk-SK',
  'sl-SI',
  'pt-PT',
]
const PAGE_ORDER = ['getting-started', 'contacts', 'tasks', 'inbox', 'agents', 'templates', 'settings', 'shortcuts']

describe('the built-in pages', () => {
  it('exist for every interface language', () => {
    expect(helpLocales()).toEqual([...INTERFACE_LOCALES].sort())
  })

  it.each(INTERFACE_LOCALES)('%s has every page in order, with its own title and a body', async (locale) => {
    const pages = await loadHelpPages(locale)
    expect(pages.map((p) => p.slug)).toEqual(PAGE_ORDER)
    expect(pages.map((p) => p.order)).toEqual([1, 4, 5, 6, 7, 8, 9, 90])
    for (const page of pages) {
      expect(page.titleKey).toBeNull()
      expect(page.body).toContain(`# ${page.staticTitle}`)
      expect(page.body).not.toContain('---')
    }
  })

  it('the pages differ by language', async () => {
    const [en, de] = await Promise.all([loadHelpPages('en-US'), loadHelpPages('de-DE')])
    expect(de[0].staticTitle).not.toBe(en[0].staticTitle)
  })

  it('a language without pages falls back to en-US', async () => {
    expect(helpLocaleFor('zh-CN')).toBe('en-US')
    expect((await loadHelpPages('zh-CN'))[0].staticTitle).toBe('Getting started')
  })
})

describe('front matter', () => {
  it('reads key: value lines and leaves the body', () => {
    const { fields, body } = parseFrontMatter(
      '---\r\ntitleKey: help.nav.x\r\norder:  4 \r\nnot a pair\r\nurl: https://a.test/x\r\n---\r\n# Hi\r\n',
    )
    expect(fields).toEqual({ titleKey: 'help.nav.x', order: '4', url: 'https://a.test/x' })
    expect(body).toBe('# Hi\n')
  })

  it.each([
    ['---\norder: 3\n---\nx', { order: 3, icon: 'mdi-file-document-outline', staticTitle: 'page', titleKey: null, extension: null }],
    ['---\norder: soon\ntitle: Coffee\nextension: ext_kaffora\n---\nx', { order: 99, staticTitle: 'Coffee', extension: 'ext_kaffora' }],
    ['no front matter', { order: 99, body: 'no front matter' }],
  ])('%j becomes a page record', (text, expected) => expect(toHelpPage('page', text)).toMatchObject(expected))
})

describe('listing and searching', () => {
  const pages = [
    toHelpPage('a', '---\ntitle: Alpha\n---\nabout apples'),
    toHelpPage('b', '---\ntitle: Beans\nextension: ext_kaffora\n---\nroasting'),
  ]
  it('hides pages of modules that are not installed, also from search', () => {
    const shown = visiblePages(pages, () => false)
    expect(shown.map((p) => p.slug)).toEqual(['a'])
    expect(searchPages(shown, 'roast', (p) => p.staticTitle)).toEqual([])
    expect(visiblePages(pages, (id) => id === 'ext_kaffora')).toHaveLength(2)
  })

  it.each([
    ['ALP', ['a']],
    ['apples', ['a']],
    ['  ', ['a', 'b']],
    ['zzz', []],
  ])('search %j finds %j', (query, slugs) => {
    expect(searchPages(pages, query, (p) => p.staticTitle).map((p) => p.slug)).toEqual(slugs)
  })
})
