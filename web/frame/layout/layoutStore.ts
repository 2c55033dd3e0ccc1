// The staff frame's arrangement. The preset, the panel toggles and the split
// ratio are the user's layout preferences (kept locally and on the server by
// them); the panel widths per display breakpoint are the frame's own and are
// saved half a second after the last change. Full-screen mode hides the
// panels without touching the preferences.
import { defineStore } from 'pinia'
import { api } from '../../core/http/api'
import { logApiError } from '../../core/logging/logApiError'
import { useLayoutPreferences } from '../../core/theme/layoutPreferences'
import { onSessionEnd, SessionOrder } from '../../core/session/lifecycle'
import {
  BREAKPOINT_WIDTHS,
  clampWidth,
  DEFAULT_SPLIT_RATIO,
  defaultWidth,
  defaultWidths,
  isPresetName,
  nextPreset,
  PRESETS,
  WIDE_WINDOW,
  type Panel,
  type PresetName,
} from './presets'

export const WIDTH_SAVE_DELAY_MS = 500

type Widths = Record<string, Record<string, number>>

const TOGGLE_KEYS = { agents: 'showAgents', chat: 'showChat', explorer: 'showExplorer' } as const

let saveTimer: ReturnType<typeof setTimeout> | null = null
let saving: Promise<void> | null = null
let saveAgain = false

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value)

function cleanWidths(value: unknown): Widths {
  const widths: Widths = {}
  if (!isObject(value)) return widths
  for (const [breakpoint, panels] of Object.entries(value)) {
    if (!isObject(panels) || !(breakpoint in BREAKPOINT_WIDTHS)) continue
    for (const [panel, width] of Object.entries(panels)) {
      if (typeof width === 'number' && Number.isFinite(width)) (widths[breakpoint] ??= {})[panel] = clampWidth(panel, width)
    }
  }
  return widths
}

export const useFrameLayoutStore = defineStore('frameLayout', {
  state: () => ({
    panelWidths: {} as Widths,
    fullscreen: false,
    loadingWidths: false,
    savingWidths: false,
  }),

  getters: {
    preset(): PresetName {
      const name = useLayoutPreferences().activeLayout
      return isPresetName(name) ? name : 'default'
    },
    activePreset(): (typeof PRESETS)[PresetName] {
      return PRESETS[this.preset]
    },
    /** The panels the user has on; none while in full-screen mode. */
    toggles(state): Record<Panel, boolean> {
      const prefs = useLayoutPreferences()
      if (state.fullscreen) return { agents: false, chat: false, explorer: false }
      return { agents: prefs.showAgents, chat: prefs.showChat, explorer: prefs.showExplorer }
    },
    splitRatio: () => useLayoutPreferences().splitRowRatio,
  },

  actions: {
    widthsFor(breakpoint: string): Record<Panel, number> {
      return { ...defaultWidths(breakpoint), ...(this.panelWidths[breakpoint] ?? {}) } as Record<Panel, number>
    },

    /** Takes the saved panel widths from the user's preferences. */
    applyPreferences(preferences: Record<string, unknown> | null | undefined) {
      if (preferences) this.panelWidths = cleanWidths(preferences.panel_widths)
    },

    setToggle(panel: Panel, on: boolean) {
      useLayoutPreferences()[TOGGLE_KEYS[panel]] = on
    },

    setLayout(name: PresetName, breakpoint: string, windowWidth: number) {
      const prefs = useLayoutPreferences()
      const preset = PRESETS[name]
      const widths: Record<string, number> = defaultWidths(breakpoint)
      if (preset.wideWidths && windowWidth >= WIDE_WINDOW) Object.assign(widths, preset.wideWidths)
      this.panelWidths = { ...this.panelWidths, [breakpoint]: widths }
      prefs.setSplitRowRatio(DEFAULT_SPLIT_RATIO)
      const both = name === 'split'
      prefs.showAgents = both
      prefs.showChat = both
      prefs.showExplorer = true
      prefs.setActiveLayout(name)
      this.scheduleWidthSave()
    },

    cycleLayout(breakpoint: string, windowWidth: number) {
      this.setLayout(nextPreset(this.preset), breakpoint, windowWidth)
    },

    /** A panel the preset hides can only be shown by going back to the default arrangement. */
    togglePanel(panel: Panel, breakpoint: string, windowWidth: number) {
      if (this.activePreset.hidden.includes(panel)) {
        this.setLayout('default', breakpoint, windowWidth)
        this.setToggle(panel, true)
        return
      }
      this.setToggle(panel, !this.toggles[panel])
    },

    /** The split preset's one button: chat and explorer together. */
    toggleSplitPanels() {
      const show = !(this.toggles.chat && this.toggles.explorer)
      this.setToggle('chat', show)
      this.setToggle('explorer', show)
    },

    resize(panel: string, breakpoint: string, width: number) {
      // a breakpoint's first change saves its defaults along with it
      const current = { ...(this.panelWidths[breakpoint] ?? defaultWidths(breakpoint)) }
      current[panel] = clampWidth(panel, width)
      this.panelWidths = { ...this.panelWidths, [breakpoint]: current }
      this.scheduleWidthSave()
    },

    resetWidth(panel: string, breakpoint: string) {
      this.resize(panel, breakpoint, defaultWidth(breakpoint, panel))
    },

    setSplitRatio(ratio: number) {
      useLayoutPreferences().setSplitRowRatio(ratio)
    },

    scheduleWidthSave() {
      if (saveTimer) clearTimeout(saveTimer)
      saveTimer = setTimeout(() => {
        saveTimer = null
        void this.saveWidths()
      }, WIDTH_SAVE_DELAY_MS)
    },

    /** One save at a time; a change made while one runs is sent after it. */
    async saveWidths(): Promise<void> {
      if (saving) {
        saveAgain = true
        return saving
      }
      this.savingWidths = true
      saving = api
        .put('/user/preferences', { panel_widths: this.panelWidths })
        .then(() => undefined)
        .catch((error) => logApiError('Failed to save panel widths:', error, 'warn'))
        .finally(() => {
          saving = null
          this.savingWidths = false
          if (saveAgain) {
            saveAgain = false
            void this.saveWidths()
          }
        })
      return saving
    },

    toggleFullscreen() {
      this.fullscreen = !this.fullscreen
    },

    leaveFullscreen() {
      this.fullscreen = false
    },

    /** The main area is hidden by this preset: showing a tab brings back the default arrangement. */
    showMain(breakpoint: string, windowWidth: number) {
      if (this.activePreset.hidden.includes('main')) this.setLayout('default', breakpoint, windowWidth)
    },
  },
})

export function cancelLayoutSaves(): void {
  if (saveTimer) clearTimeout(saveTimer)
  saveTimer = null
}
// The widths are the user's: a next user without saved widths of their own
// would otherwise get these.
onSessionEnd(
  'layout width save',
  () => {
    cancelLayoutSaves()
    useFrameLayoutStore().$reset()
  },
  SessionOrder.frame,
)
