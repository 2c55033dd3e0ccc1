// The page's start: framework set-up, mount, then the start sequence. Each
// start step runs in its own guard, so a failure never stops the next and the
// page always reaches the connect screen. The entry module (in the frame)
// registers the layers above core first, then calls `start`.
import 'vuetify/styles'
import './style.css'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import piniaPluginPersistedstate from 'pinia-plugin-persistedstate'
import './http/globalClient'
import './realtime/echo'
import { createAppVuetify, applyLibraryLocale } from './theme/vuetifySetup'
import './theme/layoutPreferences'
import SafeApexChart from './charts/SafeApexChart.vue'
import { i18n, preloadLocale } from './i18n'
import { createAppRouter } from './router'
import DesktopApp from './DesktopApp.vue'
import { useDesktopStore } from './stores/desktop'
import { installDeepLinkListener, handleHeldDeepLink } from './connect/deepLink'
import { installMenuListeners } from './bridge/desktopEvents'
import { describeError } from './logging/describeError'
import { removeStoredKeys } from './localKeys'

// Keys of older versions; their stores now start empty at every launch.
const LEGACY_KEYS = ['tenant', 'agent', 'tabs', 'contacts', 'explorer', 'extensions']

/**
 * `handlers`: the layers above core registering their event handlers (deep
 * links, menu choices) as their modules load; the listeners are installed
 * once they have, while the page mounts and its language loads.
 */
export async function start(handlers: Promise<unknown> = Promise.resolve()): Promise<void> {
  void import('./theme/iconFonts').catch((error) => console.error('Icon fonts failed:', describeError(error)))
  removeStoredKeys(LEGACY_KEYS)

  const pinia = createPinia()
  pinia.use(piniaPluginPersistedstate)
  const app = createApp(DesktopApp)
  // Installed first: its plugins (the saved language) apply only to stores made after.
  app.use(pinia)
  const desktop = useDesktopStore(pinia)
  let decide = () => {}
  const startDecided = new Promise<void>((resolve) => (decide = resolve))
  const vuetify = createAppVuetify()
  const router = createAppRouter(undefined, { startDecided })
  app.use(vuetify).use(router).use(i18n)
  // The chart library's own tag name, as the views write it.
  // eslint-disable-next-line vue/multi-word-component-names, vue/component-definition-name-casing
  app.component('apexchart', SafeApexChart)

  // Links and menu choices that come while the store boots are caught too.
  const listening = handlers
    .then(() => Promise.all([installDeepLinkListener(router), installMenuListeners(router)]))
    .catch((error) => {
      console.error('Listener install failed:', describeError(error))
    })

  // The mount and the language need not wait for the listeners; the boot does.
  app.mount('#app')

  try {
    await preloadLocale(desktop.language || 'en-US')
    // The widgets' own texts in the same language from the first screen on.
    await applyLibraryLocale(vuetify, i18n.global.locale.value)
  } catch (error) {
    console.error('Locale preload failed:', describeError(error))
  }
  await listening
  try {
    await desktop.boot()
  } catch (error) {
    console.error('Desktop boot failed:', describeError(error))
  }
  // The first route is chosen now that the connection is known.
  decide()
  try {
    await handleHeldDeepLink(router)
  } catch (error) {
    console.error('Pending deep link failed:', describeError(error))
  }
  await router.isReady().catch(() => {})
  if (desktop.isConnected && router.currentRoute.value.name === 'connect') await router.replace('/')
}
