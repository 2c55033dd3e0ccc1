// Keeps the agent's native web views in step with the panel: placed over the
// view stage, shielded from the user's input unless the user has control,
// and hidden (with the shield down) whenever they may not be seen: the
// dialog closed or minimised, one of the panel's dialogs open, or a frame
// layer (lock screen, confirm, palette, top-up) raised over the page.
import { computed, onBeforeUnmount, onMounted, watch, type Ref } from 'vue'
import { isDesktop } from '@core/bridge/native'
import { nativeViewsBlocked } from '@frame/host/nativeViews'
import { driver, sameSession } from '../stores/driverState'
import { activateBrowserTab, setBrowserTabBounds, setBrowserViewsVisible, setInputShield } from '../driver/hostViews'
import { stageBounds } from '../driver/stage'
import { useBrowserSessionsStore } from '../stores/browserSessions'

export function useNativeViews(ownOverlayOpen: Ref<boolean>) {
  const store = useBrowserSessionsStore()
  const embedded = computed(() => isDesktop && store.dialogOpen && !!store.open && sameSession(driver.drivenSessionId, store.open.id))
  const wanted = computed(() => embedded.value && !ownOverlayOpen.value && nativeViewsBlocked.value === 0)
  const shieldWanted = computed(() => wanted.value && !driver.userInControl)

  const applyShield = () => setInputShield(shieldWanted.value, stageBounds())
  // Down first, then up again, so it lies above the view just shown.
  const reraiseShield = async () => {
    await setInputShield(false, stageBounds())
    if (shieldWanted.value) await applyShield()
  }

  let frame = 0
  function sync() {
    if (!isDesktop) return
    cancelAnimationFrame(frame)
    frame = requestAnimationFrame(() => {
      if (!wanted.value) return
      const rect = stageBounds()
      if (!rect) return
      void setBrowserTabBounds(rect, driver.activeBrowserTab)
      void applyShield()
    })
  }

  async function show() {
    await activateBrowserTab(driver.activeBrowserTab || '0', stageBounds())
    await reraiseShield()
    sync()
  }

  async function hide() {
    await setInputShield(false, stageBounds())
    await setBrowserViewsVisible(false)
  }

  watch(
    wanted,
    (on) => {
      driver.viewsWanted = on
      if (!isDesktop || driver.drivenSessionId === null) return
      void (on ? show() : hide())
    },
    { immediate: true },
  )
  watch(shieldWanted, () => {
    if (wanted.value) void applyShield()
  })
  watch([() => driver.activeBrowserTab, () => driver.browserTabs.length], () => {
    if (wanted.value) void reraiseShield()
  })
  watch(() => driver.browserTabs.length > 1, sync)

  let observer: ResizeObserver | null = null
  function watchStage(element: HTMLElement | null) {
    observer?.disconnect()
    observer = null
    if (isDesktop && element && typeof ResizeObserver !== 'undefined') {
      observer = new ResizeObserver(sync)
      observer.observe(element)
    }
  }

  onMounted(() => window.addEventListener('resize', sync))
  onBeforeUnmount(() => {
    window.removeEventListener('resize', sync)
    observer?.disconnect()
    cancelAnimationFrame(frame)
  })

  return { embedded, wanted, sync, show, watchStage }
}
