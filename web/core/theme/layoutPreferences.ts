// The user's layout preferences: which panels show, the layout preset, the
// split ratio and the bar, rail and theme colours. One shared state per page,
// kept in local storage at every change and on the workspace server a second
// after the last change.
import { effectScope, reactive, watch } from 'vue'
import type { ThemeInstance } from 'vuetify'
import { api } from '../http/api'
import { readCachedSector } from '../branding/sectorCache'
import { relativeLuminance, validColor } from './colors'
import { resolvePortal, sectorBranding, type SectorBranding } from './portal'
import { applyServerThemeColors, dropThemeBranding, registerThemeInstance } from './themeColors'
import { defaultThemeFor, hasSavedTheme } from './themes'

export const LAYOUT_MIGRATION = 'app-default-2026-08'
export const SERVER_SYNC_DELAY_MS = 1000
const DEFAULT_BAR = '#D9CCCC'

export interface LayoutState {
  showAgents: boolean
  showExplorer: boolean
  showChat: boolean
  barColor: string
  primaryTextColor: string
  railColor: string
  railIconBgColor: string
  railIconColor: string
  themePrimary: string
  themeSecondary: string
  activeLayout: string
  splitRowRatio: number
  layoutMigration: string | null
}

type Marked = 'showAgents' | 'showExplorer' | 'showChat' | 'activeLayout'

const portal = resolvePortal()
const tenantPage = portal === 'tenant'
export const layoutStorageKey = `wvo-layout-${portal}`

// Read once: a new branding takes effect at the next page start.
let branding: SectorBranding = sectorBranding()
// The workspace whose colours the state holds; saved with them, so another
// workspace's page never starts with them.
let colourOwner: string | null = readCachedSector()?.workspace ?? null

function startBarColor(): string {
  return (tenantPage && validColor(branding.app_bar_color)) || DEFAULT_BAR
}

function startTextColor(bar: string): string {
  const own = tenantPage && validColor(branding.app_bar_text_color)
  if (own) return own
  return relativeLuminance(bar) > 0.5 ? '#111111' : '#FFFFFF'
}

const clampRatio = (value: number) => Math.min(80, Math.max(20, Math.round(value)))

const state = reactive<LayoutState>({
  showAgents: false,
  showExplorer: true,
  showChat: false,
  barColor: startBarColor(),
  primaryTextColor: startTextColor(startBarColor()),
  railColor: '',
  railIconBgColor: '',
  railIconColor: '',
  themePrimary: '',
  themeSecondary: '',
  activeLayout: 'app',
  splitRowRatio: 70,
  layoutMigration: null,
})

const userSet = new Set<Marked>()
let initialised = false
// Set while server values or a reset are written, so they are not sent back.
let quiet = false
let syncTimer: ReturnType<typeof setTimeout> | null = null

function savedRecord() {
  return {
    showAgents: state.showAgents,
    showExplorer: state.showExplorer,
    showChat: state.showChat,
    barColor: state.barColor,
    primaryTextColor: state.primaryTextColor,
    themePrimary: state.themePrimary,
    themeSecondary: state.themeSecondary,
    activeLayout: state.activeLayout,
    layoutMigration: state.layoutMigration,
    splitRowRatio: state.splitRowRatio,
    workspace: colourOwner,
  }
}

export function saveToStorage(): void {
  try {
    localStorage.setItem(layoutStorageKey, JSON.stringify(savedRecord()))
  } catch (error) {
    console.warn('Failed to save layout preferences to storage:', error)
  }
}

export function resolveRailColors(): { rail: string; iconBg: string; icon: string } {
  const rail = validColor(state.railColor) || (tenantPage && validColor(branding.rail_color)) || validColor(state.barColor) || DEFAULT_BAR
  const iconBg = validColor(state.railIconBgColor) || (tenantPage && validColor(branding.rail_icon_bg_color)) || '#FFFFFF'
  const icon =
    validColor(state.railIconColor) ||
    (tenantPage && validColor(branding.rail_icon_color)) ||
    (relativeLuminance(iconBg) > 0.5 ? '#111111' : '#FFFFFF')
  return { rail, iconBg, icon }
}

function setCssVariable(name: string, value: string): void {
  if (typeof document === 'undefined') return
  document.documentElement.style.setProperty(name, value)
}

function applyRailVariables(): void {
  const { rail, iconBg, icon } = resolveRailColors()
  setCssVariable('--tenant-rail-color', rail)
  setCssVariable('--tenant-rail-icon-bg', iconBg)
  setCssVariable('--tenant-rail-icon-color', icon)
}

function applyBarVariables(): void {
  setCssVariable('--tenant-bar-color', validColor(state.barColor) ?? DEFAULT_BAR)
  setCssVariable('--tenant-bar-text-color', validColor(state.primaryTextColor) ?? startTextColor(startBarColor()))
  applyRailVariables()
}

function applySplitDefaults(): void {
  const split = state.activeLayout === 'split'
  if (!userSet.has('showAgents')) state.showAgents = split
  if (!userSet.has('showChat')) state.showChat = split
}

function loadFromStorage(): void {
  let saved: Record<string, unknown> | null = null
  try {
    const parsed = JSON.parse(localStorage.getItem(layoutStorageKey) ?? 'null')
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) saved = parsed
  } catch (error) {
    console.warn('Failed to load layout preferences from storage:', error)
  }
  if (saved) {
    for (const key of ['showAgents', 'showExplorer', 'showChat'] as const) {
      if (typeof saved[key] === 'boolean') {
        state[key] = saved[key] as boolean
        userSet.add(key)
      }
    }
    if (typeof saved.activeLayout === 'string' && saved.activeLayout !== '') {
      state.activeLayout = saved.activeLayout
      userSet.add('activeLayout')
    }
    // Colours came from a workspace's branding: only that workspace's page takes them.
    const owner = typeof saved.workspace === 'string' ? saved.workspace : null
    if (owner !== null && owner === colourOwner) {
      for (const key of ['barColor', 'primaryTextColor', 'themePrimary', 'themeSecondary'] as const) {
        const color = validColor(saved[key])
        if (color) state[key] = color
      }
    }
    if (typeof saved.splitRowRatio === 'number' && Number.isFinite(saved.splitRowRatio)) {
      state.splitRowRatio = clampRatio(saved.splitRowRatio)
    }
  }
  if (saved?.layoutMigration !== LAYOUT_MIGRATION) {
    state.activeLayout = 'app'
    userSet.add('activeLayout')
    state.layoutMigration = LAYOUT_MIGRATION
    saveToStorage()
  } else {
    state.layoutMigration = LAYOUT_MIGRATION
  }
  applySplitDefaults()
}

function serverForm() {
  return {
    layout: { showAgents: state.showAgents, showExplorer: state.showExplorer, showChat: state.showChat },
    layout_preset: state.activeLayout || 'default',
    split_row_ratio: state.splitRowRatio,
  }
}

function cancelServerSync(): void {
  if (syncTimer !== null) clearTimeout(syncTimer)
  syncTimer = null
}

function scheduleServerSync(): void {
  cancelServerSync()
  syncTimer = setTimeout(() => {
    syncTimer = null
    api.put('/user/preferences', serverForm()).catch((error) => {
      console.warn('Failed to sync layout preferences to server:', error?.message ?? error)
    })
  }, SERVER_SYNC_DELAY_MS)
}

const scope = effectScope(true)

function installWatchers(): void {
  scope.run(() => {
    // Synchronous, so a change made by a server sync is known as one.
    watch(
      () => [state.showAgents, state.showExplorer, state.showChat, state.activeLayout, state.splitRowRatio],
      () => {
        saveToStorage()
        if (!quiet) scheduleServerSync()
      },
      { flush: 'sync' },
    )
    watch(
      () => [state.barColor, state.primaryTextColor],
      () => {
        saveToStorage()
        applyBarVariables()
      },
      { flush: 'sync' },
    )
    watch(() => [state.railColor, state.railIconBgColor, state.railIconColor], applyRailVariables, { flush: 'sync' })
    watch(
      () => [state.themePrimary, state.themeSecondary],
      () => {
        saveToStorage()
        applyServerThemeColors(state.themePrimary, state.themeSecondary)
      },
      { flush: 'sync' },
    )
  })
}

export function setActiveLayout(name: string): void {
  state.activeLayout = name
  userSet.add('activeLayout')
}

export function setSplitRowRatio(value: number): void {
  if (!Number.isFinite(value)) return
  state.splitRowRatio = clampRatio(value)
}

interface ServerPreferences {
  layout?: { showAgents?: unknown; showExplorer?: unknown; showChat?: unknown } | null
  layout_preset?: unknown
  split_row_ratio?: unknown
  [field: string]: unknown
}

/** Takes the user's server preferences and the workspace branding (from /init) into the state. */
export async function syncFromServer(preferences?: ServerPreferences | null, serverBranding?: Record<string, unknown> | null) {
  quiet = true
  try {
    const prefs: ServerPreferences = preferences ?? ((await api.get('/user/preferences')).data?.data as ServerPreferences | undefined) ?? {}
    const brand = serverBranding ?? {}
    const layout = prefs.layout && typeof prefs.layout === 'object' ? prefs.layout : {}
    for (const key of ['showAgents', 'showChat'] as const) {
      if (typeof layout[key] === 'boolean' && !userSet.has(key)) {
        state[key] = layout[key] as boolean
        userSet.add(key)
      }
    }
    if (typeof layout.showExplorer === 'boolean' && !userSet.has('showExplorer')) state.showExplorer = layout.showExplorer

    state.barColor = validColor(brand.bar_color) ?? startBarColor()
    state.primaryTextColor = validColor(brand.primary_text_color) ?? startTextColor(startBarColor())
    state.railColor = validColor(brand.rail_color) ?? ''
    state.railIconBgColor = validColor(brand.rail_icon_bg_color) ?? ''
    state.railIconColor = validColor(brand.rail_icon_color) ?? ''
    applyBarVariables()
    state.themePrimary = validColor(brand.theme_primary) ?? ''
    state.themeSecondary = validColor(brand.theme_secondary) ?? ''

    if (typeof prefs.layout_preset === 'string' && prefs.layout_preset !== '' && !userSet.has('activeLayout')) {
      state.activeLayout = prefs.layout_preset
    }
    if (typeof prefs.split_row_ratio === 'number' && Number.isFinite(prefs.split_row_ratio)) {
      state.splitRowRatio = clampRatio(prefs.split_row_ratio)
    }
    applySplitDefaults()
    saveToStorage()
  } catch (error) {
    console.warn('Failed to sync layout preferences from server:', (error as Error)?.message ?? error)
  } finally {
    quiet = false
  }
}

/** Back to the defaults for a new session or after sign-out; nothing of it goes to the server. */
export function resetLayoutToDefaults(): void {
  cancelServerSync()
  quiet = true
  try {
    userSet.clear()
    state.showAgents = false
    state.showChat = false
    state.showExplorer = true
    state.activeLayout = 'app'
    state.splitRowRatio = 70
    saveToStorage()
  } finally {
    quiet = false
  }
}

/**
 * Called whenever a workspace becomes the active one: when the page started
 * with another workspace's branding, its colours leave the themes and the
 * state at once instead of at the next start.
 */
export function keepBrandingFor(workspaceId: string): void {
  if (colourOwner === workspaceId) return
  colourOwner = workspaceId
  branding = {}
  dropThemeBranding(hasSavedTheme() ? null : defaultThemeFor(portal, branding))
  quiet = true
  try {
    state.barColor = startBarColor()
    state.primaryTextColor = startTextColor(state.barColor)
    state.railColor = ''
    state.railIconBgColor = ''
    state.railIconColor = ''
    state.themePrimary = ''
    state.themeSecondary = ''
    applyBarVariables()
    saveToStorage()
  } finally {
    quiet = false
  }
}

/** Applies the server's theme colours to the widget themes of the tenant page (root view set-up). */
export function initThemeColors(theme: ThemeInstance): void {
  registerThemeInstance(theme)
  if (tenantPage && state.themePrimary) applyServerThemeColors(state.themePrimary, state.themeSecondary)
}

loadFromStorage()
applyBarVariables()

const preferences = Object.assign(state, {
  resolveRailColors,
  setActiveLayout,
  setSplitRowRatio,
  syncFromServer,
  saveToStorage,
})

export function useLayoutPreferences(): typeof preferences {
  if (!initialised) {
    initialised = true
    installWatchers()
  }
  return preferences
}

export default useLayoutPreferences
