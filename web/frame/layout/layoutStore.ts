// The staff frame's arrangement: the preset, which side panels are on, their
// widths per display breakpoint and the split ratio. Widths are saved to the
// user's preferences half a second after the last change.
import { defineStore } from 'pinia'
import { api } from '../../core/http/api'
import { logApiError } from '../../core/logging/logApiError'
import {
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

interface LayoutState {
  preset: PresetName
  toggles: Record<Panel, boolean>
  panelWidths: Widths
  splitRatio: number
  fullscreen: boolean
  savedToggles: Record<Panel, boolean> | null
}

let saveTimer: ReturnType<typeof setTimeout> | null = null
let saving: Promise<void> | null = null
let saveAgain = false

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

function cleanWidths(value: unknown): Widths {
  const widths: Widths = {}
  if (!isObject(value)) return widths
  for (const [breakpoint, panels] of Object.entries(value)) {
    if (!isObject(panels)) continue
    for (const [panel, width] of Object.entries(panels)) {
      if (typeof width === 'number' && Number.isFinite(width)) (widths[breakpoint] ??= {})[panel] = clampWidth(panel, width)
    }
  }
  return widths
}

export const useFrameLayoutStore = defineStore('frameLayout', {
  state: (): LayoutState => ({
    preset: 'default',
    toggles: { agents: false, chat: false, explorer: true },
    panelWidths: {},
    splitRatio: DEFAULT_SPLIT_RATIO,
    fullscreen: false,
    savedToggles: null,
  }),

  getters: {
    activePreset: (state) => PRESETS[state.preset],
  },

  actions: {
    widthsFor(breakpoint: string): Record<Panel, number> {
      return { ...defaultWidths(breakpoint), ...(this.panelWidths[breakpoint] ?? {}) } as Record<Panel, number>
    },

    /** Takes the preset, split ratio and widths from the user's saved preferences. */
    applyPreferences(preferences: Record<string, unknown> | null | undefined) {
      if (!preferences) return
      const preset = preferences.layout_preset ?? preferences.layout
      if (isPresetName(preset)) this.preset = preset
      const ratio = preferences.split_row_ratio
      if (typeof ratio === 'number' && ratio > 0 && ratio < 100) this.splitRatio = ratio
      this.panelWidths = cleanWidths(preferences.panel_widths)
    },

    setLayout(name: PresetName, breakpoint: string, windowWidth: number) {
      const preset = PRESETS[name]
      const widths: Record<string, number> = defaultWidths(breakpoint)
      if (preset.wideWidths && windowWidth >= WIDE_WINDOW) Object.assign(widths, preset.wideWidths)
      this.panelWidths = { ...this.panelWidths, [breakpoint]: widths }
      this.splitRatio = DEFAULT_SPLIT_RATIO
      const both = name === 'split'
      this.toggles = { agents: both, chat: both, explorer: true }
      this.preset = name
      this.scheduleWidthSave()
      void api.put('/user/preferences', { layout_preset: name, split_row_ratio: this.splitRatio }).catch((error) => {
        logApiError('Failed to save layout:', error, 'warn')
      })
    },

    cycleLayout(breakpoint: string, windowWidth: number) {
      this.setLayout(nextPreset(this.preset), breakpoint, windowWidth)
    },

    /** A panel the preset hides can only be shown by going back to the default arrangement. */
    togglePanel(panel: Panel, breakpoint: string, windowWidth: number) {
      if (this.activePreset.hidden.includes(panel)) {
        this.setLayout('default', breakpoint, windowWidth)
        this.toggles[panel] = true
        return
      }
      this.toggles[panel] = !this.toggles[panel]
    },

    /** The split preset's one button: chat and explorer together. */
    toggleSplitPanels() {
      const show = !(this.toggles.chat && this.toggles.explorer)
      this.toggles.chat = show
      this.toggles.explorer = show
    },

    resize(panel: string, breakpoint: string, width: number) {
      const current = { ...(this.panelWidths[breakpoint] ?? {}) }
      current[panel] = clampWidth(panel, width)
      this.panelWidths = { ...this.panelWidths, [breakpoint]: current }
      this.scheduleWidthSave()
    },

    resetWidth(panel: string, breakpoint: string) {
      this.resize(panel, breakpoint, defaultWidth(breakpoint, panel))
    },

    setSplitRatio(ratio: number) {
      this.splitRatio = Math.min(90, Math.max(10, Math.round(ratio)))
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
      saving = api
        .put('/user/preferences', { panel_widths: this.panelWidths })
        .then(() => undefined)
        .catch((error) => logApiError('Failed to save panel widths:', error, 'warn'))
        .finally(() => {
          saving = null
          if (saveAgain) {
            saveAgain = false
            void this.saveWidths()
          }
        })
      return saving
    },

    toggleFullscreen() {
      if (this.fullscreen) this.leaveFullscreen()
      else {
        this.savedToggles = { ...this.toggles }
        this.toggles = { agents: false, chat: false, explorer: false }
        this.fullscreen = true
      }
    },

    leaveFullscreen() {
      if (!this.fullscreen) return
      if (this.savedToggles) this.toggles = { ...this.savedToggles }
      this.savedToggles = null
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
