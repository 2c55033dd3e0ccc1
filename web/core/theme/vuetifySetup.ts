// The widget library as every view expects it: the theme set, the library's
// own texts, breakpoints, icon sets and the component defaults.
import { watch } from 'vue'
import { createVuetify } from 'vuetify'
import { aliases as mdiAliases, mdi } from 'vuetify/iconsets/mdi'
import { fa } from 'vuetify/iconsets/fa'
import { VMaskInput } from 'vuetify/labs/VMaskInput'
import en from 'vuetify/lib/locale/en.js'
import { buildThemes, initialThemeName } from './themes'
import { installPageStyle } from './pageStyle'
import { i18n } from '../i18n'

type LibraryTexts = typeof en
// English is built in; each other language's texts are fetched when chosen.
const LIBRARY_LOCALES: Record<string, () => Promise<{ default: LibraryTexts }>> = {
  de: () => import('vuetify/lib/locale/de.js'),
  el: () => import('vuetify/lib/locale/el.js'),
  es: () => import('vuetify/lib/locale/es.js'),
  et: () => import('vuetify/lib/locale/et.js'),
  fi: () => import('vuetify/lib/locale/fi.js'),
  fr: () => import('vuetify/lib/locale/fr.js'),
  it: () => import('vuetify/lib/locale/it.js'),
  ja: () => import('vuetify/lib/locale/ja.js'),
  lt: () => import('vuetify/lib/locale/lt.js'),
  lv: () => import('vuetify/lib/locale/lv.js'),
  nl: () => import('vuetify/lib/locale/nl.js'),
  pt: () => import('vuetify/lib/locale/pt.js'),
  sk: () => import('vuetify/lib/locale/sk.js'),
  sl: () => import('vuetify/lib/locale/sl.js'),
}

/** The library's locale for a page locale: its language when the library has texts for it, else English. */
export function vuetifyLocaleOf(locale: string | null | undefined): string {
  const language = String(locale ?? '')
    .split('-')[0]
    .toLowerCase()
  return language in LIBRARY_LOCALES ? language : 'en'
}

type AppVuetify = ReturnType<typeof createVuetify>
const loading = new WeakMap<AppVuetify, Map<string, Promise<void>>>()

/** Makes the library's texts for `locale` current, fetching them first when needed. */
export function applyLibraryLocale(vuetify: AppVuetify, locale: string | null | undefined): Promise<void> {
  const language = vuetifyLocaleOf(locale)
  vuetify.locale.current.value = language
  const load = LIBRARY_LOCALES[language]
  if (!load) return Promise.resolve()
  let started = loading.get(vuetify)
  if (!started) loading.set(vuetify, (started = new Map()))
  let done = started.get(language)
  if (!done) {
    done = load()
      .then(({ default: texts }) => {
        vuetify.locale.messages.value = { ...vuetify.locale.messages.value, [language]: texts }
      })
      .catch(() => {
        // English stays in its place
        started.delete(language)
      })
    started.set(language, done)
  }
  return done
}

const fullDate = (date: unknown, _format: string, locale: string) =>
  new Intl.DateTimeFormat(locale, { day: '2-digit', month: 'long', year: 'numeric' }).format(date as Date)

export function createAppVuetify() {
  installPageStyle()
  const vuetify = createVuetify({
    components: { VMaskInput },
    theme: { defaultTheme: initialThemeName(), themes: buildThemes() },
    locale: { locale: 'en', fallback: 'en', messages: { en } },
    date: { formats: { fullDate } },
    display: { thresholds: { md: 960, lg: 1280, xl: 1920, xxl: 2560 } },
    icons: { defaultSet: 'mdi', aliases: mdiAliases, sets: { mdi, fa } },
    defaults: {
      VBtn: { variant: 'flat', class: 'text-none' },
      VTabs: { showArrows: true },
      VTextField: { density: 'compact' },
      VTextarea: { density: 'compact' },
      VSelect: { density: 'compact' },
      VAutocomplete: { density: 'compact' },
      VCombobox: { density: 'compact' },
      VAlert: { density: 'compact', variant: 'tonal' },
      VTooltip: { contentClass: 'tooltip-primary-tonal' },
      VMenu: { transition: 'scale-transition', origin: 'top left' },
      VList: { density: 'compact', nav: true },
      VListItem: { rounded: 'lg' },
      VCard: { rounded: 'lg' },
      VDialog: { transition: 'dialog-transition' },
    },
  })
  // The library's own texts follow the page's language.
  watch(
    () => i18n.global.locale.value,
    (locale) => void applyLibraryLocale(vuetify, locale),
    { immediate: true },
  )
  return vuetify
}
