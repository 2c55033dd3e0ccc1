// The widget library as every view expects it: the theme set, the library's
// own texts, breakpoints, icon sets and the component defaults.
import '@fortawesome/fontawesome-free/css/all.min.css'
import { watch } from 'vue'
import { createVuetify } from 'vuetify'
import { aliases as mdiAliases, mdi } from 'vuetify/iconsets/mdi'
import { fa } from 'vuetify/iconsets/fa'
import { VMaskInput } from 'vuetify/labs/VMaskInput'
import { de, el, en, es, et, fi, fr, it, ja, lt, lv, nl, pt, sk, sl } from 'vuetify/locale'
import { buildThemes, initialThemeName } from './themes'
import { installPageStyle } from './pageStyle'
import { i18n } from '../i18n'

export const VUETIFY_LOCALES = { de, el, en, es, et, fi, fr, it, ja, lt, lv, nl, pt, sk, sl }

/** The library's locale for a page locale: its language when the library has texts for it, else English. */
export function vuetifyLocaleOf(locale: string | null | undefined): keyof typeof VUETIFY_LOCALES {
  const language = String(locale ?? '').split('-')[0].toLowerCase()
  return language in VUETIFY_LOCALES ? (language as keyof typeof VUETIFY_LOCALES) : 'en'
}

const fullDate = (date: unknown, _format: string, locale: string) =>
  new Intl.DateTimeFormat(locale, { day: '2-digit', month: 'long', year: 'numeric' }).format(date as Date)

export function createAppVuetify() {
  installPageStyle()
  const vuetify = createVuetify({
    components: { VMaskInput },
    theme: { defaultTheme: initialThemeName(), themes: buildThemes() },
    locale: { locale: 'en', fallback: 'en', messages: VUETIFY_LOCALES },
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
    (locale) => {
      vuetify.locale.current.value = vuetifyLocaleOf(locale)
    },
    { immediate: true },
  )
  return vuetify
}
