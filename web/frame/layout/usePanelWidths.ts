// The side panels' widths at the current display breakpoint, over the frame
// layout's saved widths (one preference for all breakpoints, saved half a
// second after the last change).
import { computed, toValue, type MaybeRefOrGetter } from 'vue'
import { api } from '../../core/http/api'
import { logApiError } from '../../core/logging/logApiError'
import { useFrameLayoutStore } from './layoutStore'
import { BREAKPOINT_WIDTHS, MIN_WIDTHS, defaultWidth, defaultWidths } from './presets'

export function usePanelWidths(breakpoint: MaybeRefOrGetter<string>) {
  const layout = useFrameLayoutStore()
  const current = () => toValue(breakpoint) || 'lg'

  const widths = computed(() => layout.widthsFor(current()))
  const allWidths = computed(() => Object.fromEntries(Object.keys(BREAKPOINT_WIDTHS).map((bp) => [bp, layout.widthsFor(bp)] as const)))

  const getWidth = (panel: string) => (widths.value as Record<string, number>)[panel] ?? defaultWidth(current(), panel)
  const setWidth = (panel: string, px: number) => layout.resize(panel, current(), px)
  const resize = (panel: string, delta: number) => setWidth(panel, getWidth(panel) + delta)
  const reset = (panel: string) => layout.resetWidth(panel, current())
  function resetAll() {
    for (const [panel, px] of Object.entries(defaultWidths(current()))) layout.resize(panel, current(), px)
  }

  /** Merges the saved widths over the defaults; reads the preferences unless they are given. */
  async function loadFromServer(preferences?: Record<string, unknown> | null) {
    layout.loadingWidths = true
    try {
      let prefs = preferences
      if (prefs === undefined) {
        const answer = await api.get('/user/preferences')
        prefs = (answer.data?.data ?? answer.data) as Record<string, unknown> | null
      }
      layout.applyPreferences(prefs)
    } catch (error) {
      logApiError('Failed to load panel widths:', error, 'warn')
    } finally {
      layout.loadingWidths = false
    }
  }

  return {
    widths,
    allWidths,
    isLoading: computed(() => layout.loadingWidths),
    isSaving: computed(() => layout.savingWidths),
    getWidth,
    setWidth,
    resize,
    reset,
    resetAll,
    loadFromServer,
    constraints: { min: MIN_WIDTHS, otherMin: 150, otherMax: 600 },
  }
}
