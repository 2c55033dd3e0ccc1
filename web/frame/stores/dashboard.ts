// The user's dashboard: which widgets, their order, size, visibility and
// settings, and the visual skin, kept on the server. Every change saves once
// the user has been still for a second.
import { defineStore } from 'pinia'
import { api } from '../../core/http/api'
import { describeError } from '../../core/logging/describeError'
import { useExplorerStore, type DirectoryEntry } from './explorer'
import { usePermissions } from '../permissions/usePermissions'
import { BUILTIN_IDS, BUILTIN_WIDGETS, SKINS, type Skin } from '../dashboard/builtinWidgets'
import { onSessionEnd, SessionOrder } from '@core/session/lifecycle'

export const LAYOUT_VERSION = 7
export const SAVE_DELAY_MS = 1000

export interface DashboardWidget {
  id: string
  type: string
  permissionKey: string | null
  colSpan: number
  rowSpan: number
  position: number
  system: boolean
  visible: boolean
  config: Record<string, unknown>
  extensionId?: string
  extensionDir?: string
  title?: string
  icon?: string
  accentColor?: string
  widgetFile?: string
}

interface DashboardState {
  widgets: DashboardWidget[]
  skin: Skin
  loaded: boolean
  dirty: boolean
  saving: boolean
  schemaVersion: number
}

interface WidgetDefinition {
  widget_file?: string
  default_col_span?: number
  default_row_span?: number
  visible_by_default?: boolean
}

let saveTimer: ReturnType<typeof setTimeout> | null = null

const isSkin = (value: unknown): value is Skin => typeof value === 'string' && (SKINS as readonly string[]).includes(value)

function builtin(def: (typeof BUILTIN_WIDGETS)[number], position = def.position): DashboardWidget {
  return {
    id: def.id,
    type: def.id,
    permissionKey: def.permissionKey,
    colSpan: def.colSpan,
    rowSpan: 1,
    position,
    system: def.system === true,
    visible: true,
    config: {},
    ...(def.extensionId ? { extensionId: def.extensionId } : {}),
  }
}

const nextPosition = (widgets: DashboardWidget[]) => widgets.reduce((max, w) => Math.max(max, Number(w.position) || 0), -1) + 1

/** Adds a widget for every module directory that brings one; true when any was added. */
function addModuleWidgets(widgets: DashboardWidget[], structure: DirectoryEntry[]): boolean {
  let added = false
  for (const entry of structure) {
    const definition = entry.dashboard_widget as WidgetDefinition | undefined
    const moduleId = typeof entry.extension_id === 'string' ? entry.extension_id : null
    if (!definition || typeof definition !== 'object' || !moduleId || BUILTIN_IDS.has(entry.name)) continue
    const id = `${moduleId}_widget`
    if (widgets.some((w) => w.id === id)) continue
    widgets.push({
      id,
      type: id,
      permissionKey: null,
      colSpan: Number(definition.default_col_span) || 4,
      rowSpan: Number(definition.default_row_span) || 1,
      position: nextPosition(widgets),
      system: false,
      visible: definition.visible_by_default !== false,
      config: {},
      extensionId: moduleId,
      extensionDir: entry.name,
      title: entry.name,
      icon: typeof entry.icon === 'string' ? entry.icon : undefined,
      accentColor: typeof entry.color === 'string' ? entry.color : 'primary',
      widgetFile: typeof definition.widget_file === 'string' ? definition.widget_file : 'widget.js',
    })
    added = true
  }
  return added
}

/** Saved widgets brought in line with the built-in list; true when anything had to change. */
function mergeWithDefaults(saved: DashboardWidget[], structure: DirectoryEntry[]): { widgets: DashboardWidget[]; changed: boolean } {
  let changed = false
  const widgets: DashboardWidget[] = []
  for (const entry of saved) {
    if (!entry || typeof entry.id !== 'string') {
      changed = true
      continue
    }
    const def = BUILTIN_WIDGETS.find((w) => w.id === entry.id)
    if (!def && !entry.extensionId) {
      changed = true
      continue
    }
    const widget: DashboardWidget = {
      ...entry,
      rowSpan: entry.rowSpan ?? 1,
      config: entry.config ?? {},
      visible: entry.visible ?? true,
      system: entry.system ?? false,
    }
    if (def) {
      const fixed = { system: def.system === true, permissionKey: def.permissionKey, type: def.id }
      if (widget.system !== fixed.system || widget.permissionKey !== fixed.permissionKey || widget.type !== fixed.type) {
        Object.assign(widget, fixed)
        changed = true
      }
    }
    widgets.push(widget)
  }
  for (const def of BUILTIN_WIDGETS) {
    if (widgets.some((w) => w.id === def.id)) continue
    widgets.push(builtin(def, nextPosition(widgets)))
    changed = true
  }
  if (addModuleWidgets(widgets, structure)) changed = true
  return { widgets, changed }
}

function isAvailable(widget: DashboardWidget, structure: DirectoryEntry[]): boolean {
  if (widget.system) return true
  if (widget.extensionId) {
    const installed = structure.some(
      (d) =>
        d.extension_id === widget.extensionId ||
        (Array.isArray(d.sub_extensions) &&
          d.sub_extensions.some((s: { extension_id?: string }) => s?.extension_id === widget.extensionId)),
    )
    if (installed) return true
  }
  const directory = widget.extensionDir ?? widget.type
  return structure.some((d) => d.name === directory && d.is_active !== false)
}

const isPermitted = (widget: DashboardWidget, hasComponentAccess: (key: string) => boolean) =>
  !widget.permissionKey || hasComponentAccess(widget.permissionKey)

const byPosition = (a: DashboardWidget, b: DashboardWidget) => (Number(a.position) || 0) - (Number(b.position) || 0)

/** Drops a save still waiting: it belongs to a session that has ended. */
export function cancelDashboardSave(): void {
  if (saveTimer) clearTimeout(saveTimer)
  saveTimer = null
}

export const useDashboardStore = defineStore('dashboard', {
  state: (): DashboardState => ({
    widgets: [],
    skin: 'default',
    loaded: false,
    dirty: false,
    saving: false,
    schemaVersion: 0,
  }),

  getters: {
    visibleWidgets(state): DashboardWidget[] {
      const structure = useExplorerStore().structure
      const { hasComponentAccess } = usePermissions()
      return state.widgets
        .filter((w) => w.visible !== false && isAvailable(w, structure) && isPermitted(w, hasComponentAccess))
        .sort(byPosition)
    },
    selectableWidgets(state): DashboardWidget[] {
      const structure = useExplorerStore().structure
      const { hasComponentAccess } = usePermissions()
      return state.widgets.filter((w) => isAvailable(w, structure) && isPermitted(w, hasComponentAccess)).sort(byPosition)
    },
  },

  actions: {
    async initDashboard() {
      if (this.loaded && this.schemaVersion === LAYOUT_VERSION) return
      const explorer = useExplorerStore()
      await explorer.initialize()
      let saved: DashboardWidget[] = []
      let skin: unknown
      try {
        const answer = await api.get('/dashboard/preferences')
        saved = Array.isArray(answer.data?.widgets) ? answer.data.widgets : []
        skin = answer.data?.skin
      } catch (error) {
        console.warn('Failed to load dashboard preferences:', describeError(error))
      }
      if (saved.length > 0) {
        const { widgets, changed } = mergeWithDefaults(saved, explorer.structure)
        this.widgets = widgets
        if (changed) this.markChanged()
      } else {
        const widgets = BUILTIN_WIDGETS.map((def) => builtin(def))
        addModuleWidgets(widgets, explorer.structure)
        this.widgets = widgets
      }
      if (isSkin(skin)) this.skin = skin
      this.loaded = true
      this.schemaVersion = LAYOUT_VERSION
    },

    /** Adds widgets of modules that arrived since loading. */
    syncExtensionWidgets() {
      const explorer = useExplorerStore()
      if (!this.loaded || !explorer.initialized) return
      if (addModuleWidgets(this.widgets, explorer.structure)) this.markChanged()
    },

    markChanged() {
      this.dirty = true
      if (saveTimer) clearTimeout(saveTimer)
      saveTimer = setTimeout(() => {
        saveTimer = null
        void this.saveDashboard()
      }, SAVE_DELAY_MS)
    },

    async saveDashboard() {
      if (!this.dirty || this.saving) return
      this.saving = true
      // A change made while this save is on its way marks the layout again.
      this.dirty = false
      try {
        await api.post('/dashboard/preferences', { widgets: this.widgets, skin: this.skin })
      } catch (error) {
        this.dirty = true
        console.warn('Failed to save dashboard preferences:', describeError(error))
        return
      } finally {
        this.saving = false
      }
      // Its own timer may have run out during this save and found it busy.
      if (this.dirty && !saveTimer) this.markChanged()
    },

    updateWidgetConfig(id: string, partial: Record<string, unknown>) {
      const widget = this.widgets.find((w) => w.id === id)
      if (!widget) return
      widget.config = { ...(widget.config ?? {}), ...partial }
      this.markChanged()
    },

    updateWidgetSpan(id: string, columns: number, rows?: number) {
      const widget = this.widgets.find((w) => w.id === id)
      if (!widget) return
      widget.colSpan = columns
      if (rows !== undefined) widget.rowSpan = rows
      this.markChanged()
    },

    removeWidget(id: string) {
      this.setVisible(id, false)
    },

    showWidget(id: string) {
      this.setVisible(id, true)
    },

    toggleWidgetVisibility(id: string) {
      const widget = this.widgets.find((w) => w.id === id)
      if (widget) this.setVisible(id, widget.visible === false)
    },

    setVisible(id: string, visible: boolean) {
      const widget = this.widgets.find((w) => w.id === id)
      if (!widget) return
      widget.visible = visible
      this.markChanged()
    },

    setSkin(skin: string) {
      if (!isSkin(skin)) return
      this.skin = skin
      this.markChanged()
    },

    reorderWidgets(ids: string[]) {
      const order = new Map(ids.map((id, index) => [id, index]))
      const rest = this.widgets.filter((w) => !order.has(w.id)).sort(byPosition)
      for (const widget of this.widgets) if (order.has(widget.id)) widget.position = order.get(widget.id)!
      rest.forEach((widget, index) => (widget.position = ids.length + index))
      this.markChanged()
    },
  },
})

onSessionEnd(
  'dashboard',
  () => {
    cancelDashboardSave()
    useDashboardStore().$reset()
  },
  SessionOrder.dashboard,
)
