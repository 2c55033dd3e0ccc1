// The six arrangements of the staff frame and the arithmetic that turns one,
// with the panels' toggles and widths, into a CSS grid and resize handles.

export type Area = 'rail' | 'agents' | 'chat' | 'main' | 'explorer'
export type Panel = 'agents' | 'chat' | 'explorer'
export type PresetName = 'default' | 'native' | 'split' | 'explorer' | 'browse' | 'app'
export type Side = 'left' | 'right'

export interface Preset {
  name: PresetName
  icon: string
  rows: Area[][]
  flexible: Area
  hidden: Area[]
  handles: string[]
  toggles: Record<Panel, Side>
  rail: Side | null
  /** Widths this preset sets on a window at least 1600 px wide. */
  wideWidths?: Partial<Record<Panel, number>>
}

export const RAIL_WIDTH = 48
// The app layout's drawer and module rail sit left of the grid.
export const APP_NAV_WIDTH = 240
export const MODULE_RAIL_WIDTH = 56
export const MODULE_RAIL_EXPANDED_WIDTH = 236
export const WIDE_WINDOW = 1600
export const DEFAULT_SPLIT_RATIO = 70

export const PRESETS: Record<PresetName, Preset> = {
  default: {
    name: 'default',
    icon: 'mdi-view-column-outline',
    rows: [['rail', 'agents', 'chat', 'main', 'explorer']],
    flexible: 'main',
    hidden: [],
    handles: ['agents-chat', 'agents-main', 'chat-main', 'main-explorer'],
    toggles: { agents: 'left', chat: 'left', explorer: 'right' },
    rail: 'left',
  },
  native: {
    name: 'native',
    icon: 'mdi-view-column',
    rows: [['explorer', 'main', 'chat', 'agents', 'rail']],
    flexible: 'main',
    hidden: [],
    handles: ['explorer-main', 'main-chat', 'main-agents', 'chat-agents'],
    toggles: { agents: 'right', chat: 'right', explorer: 'left' },
    rail: 'right',
  },
  split: {
    name: 'split',
    icon: 'mdi-view-grid-outline',
    rows: [
      ['main', 'agents'],
      ['chat', 'explorer'],
    ],
    flexible: 'main',
    hidden: [],
    handles: ['left-right', 'top-bottom'],
    toggles: { agents: 'right', chat: 'left', explorer: 'right' },
    rail: null,
  },
  explorer: {
    name: 'explorer',
    icon: 'mdi-file-tree-outline',
    rows: [['rail', 'chat', 'explorer']],
    flexible: 'explorer',
    hidden: ['agents', 'main'],
    handles: ['chat-explorer'],
    toggles: { agents: 'left', chat: 'left', explorer: 'right' },
    rail: 'left',
  },
  browse: {
    name: 'browse',
    icon: 'mdi-folder-open-outline',
    rows: [['rail', 'explorer', 'main']],
    flexible: 'main',
    hidden: ['agents', 'chat'],
    handles: ['explorer-main'],
    toggles: { agents: 'left', chat: 'left', explorer: 'left' },
    rail: 'left',
  },
  app: {
    name: 'app',
    icon: 'mdi-application-outline',
    rows: [['main', 'chat', 'agents']],
    flexible: 'main',
    hidden: ['explorer'],
    handles: ['main-chat', 'chat-agents', 'main-agents'],
    toggles: { agents: 'right', chat: 'right', explorer: 'right' },
    rail: null,
    wideWidths: { chat: 500, agents: 500 },
  },
}

export const PRESET_CYCLE: PresetName[] = ['app', 'default', 'native', 'split', 'explorer', 'browse']

export const isPresetName = (value: unknown): value is PresetName =>
  typeof value === 'string' && Object.prototype.hasOwnProperty.call(PRESETS, value)

export function nextPreset(current: PresetName): PresetName {
  return PRESET_CYCLE[(PRESET_CYCLE.indexOf(current) + 1) % PRESET_CYCLE.length]
}

// Widths per display breakpoint: agents, explorer, chat.
export const BREAKPOINT_WIDTHS: Record<string, Record<Panel, number>> = {
  xs: { agents: 200, explorer: 200, chat: 280 },
  sm: { agents: 200, explorer: 200, chat: 280 },
  md: { agents: 220, explorer: 240, chat: 320 },
  lg: { agents: 260, explorer: 280, chat: 380 },
  xl: { agents: 260, explorer: 280, chat: 380 },
  xxl: { agents: 280, explorer: 300, chat: 400 },
}

export const MIN_WIDTHS: Record<Panel, number> = { agents: 160, explorer: 160, chat: 200 }

export function defaultWidth(breakpoint: string, panel: string): number {
  const widths = BREAKPOINT_WIDTHS[breakpoint] ?? BREAKPOINT_WIDTHS.lg
  return (widths as Record<string, number>)[panel] ?? 250
}

export function defaultWidths(breakpoint: string): Record<Panel, number> {
  return { ...(BREAKPOINT_WIDTHS[breakpoint] ?? BREAKPOINT_WIDTHS.lg) }
}

export function clampWidth(panel: string, width: number): number {
  const min = (MIN_WIDTHS as Record<string, number>)[panel]
  if (min !== undefined) return Math.max(min, Math.round(width))
  return Math.min(600, Math.max(150, Math.round(width)))
}

export interface LayoutInput {
  preset: Preset
  toggles: Record<Panel, boolean>
  widths: Record<Panel, number>
  windowWidth: number
  splitRatio: number
}

export function visibleAreas(preset: Preset, toggles: Record<Panel, boolean>): Set<Area> {
  const visible = new Set<Area>()
  for (const area of preset.rows.flat()) {
    if (preset.hidden.includes(area)) continue
    if (area === 'main' || area === 'rail') visible.add(area)
    else if (toggles[area]) visible.add(area)
  }
  return visible
}

/** Side panels shrink, chat first, then agents, then explorer, when the window cannot hold them. */
export function effectiveWidths(input: LayoutInput, visible: Set<Area>): Record<Panel, number> {
  const widths = { ...input.widths }
  const flexible = input.preset.flexible
  const sides = (['chat', 'agents', 'explorer'] as Panel[]).filter((p) => visible.has(p) && p !== flexible)
  let used = (visible.has('rail') ? RAIL_WIDTH : 0) + sides.reduce((sum, p) => sum + widths[p], 0)
  for (const panel of sides) {
    const excess = used - input.windowWidth
    if (excess <= 0) break
    const give = Math.min(excess, Math.max(0, widths[panel] - MIN_WIDTHS[panel]))
    widths[panel] -= give
    used -= give
  }
  return widths
}

export interface GridLayout {
  areas: string[][]
  columns: string[]
  rows: string[] | null
  visible: Set<Area>
  widths: Record<Panel, number>
}

function columnWidth(area: Area, preset: Preset, widths: Record<Panel, number>): number | 'flex' {
  if (area === 'rail') return RAIL_WIDTH
  if (area === preset.flexible || area === 'main') return 'flex'
  return widths[area]
}

export function gridLayout(input: LayoutInput): GridLayout {
  const { preset } = input
  const visible = visibleAreas(preset, input.toggles)
  const widths = effectiveWidths(input, visible)
  let rows = preset.rows.map((row) => row.filter((a) => visible.has(a))).filter((row) => row.length > 0)
  if (rows.length === 0) rows = [['main']]
  const count = Math.max(...rows.map((r) => r.length))
  // Every row spans the full width: a short row stretches its last area.
  const areas = rows.map((row) => [...row, ...Array(count - row.length).fill(row[row.length - 1])] as Area[])
  const columns: string[] = []
  for (let c = 0; c < count; c++) {
    const column = areas.map((row) => columnWidth(row[c], preset, widths))
    if (column.includes('flex')) columns.push('minmax(0, 1fr)')
    else {
      const px = Math.max(...(column as number[]))
      columns.push(px > 0 ? `${px}px` : 'auto')
    }
  }
  const gridRows = areas.length > 1 ? [`${input.splitRatio}fr`, `${100 - input.splitRatio}fr`] : null
  return { areas, columns, rows: gridRows, visible, widths }
}

export interface HandleSpec {
  name: string
  /** The panel the handle resizes; null for the split ratio. */
  panel: Panel | 'both' | null
  horizontal: boolean
  /** +1 when moving the pointer right grows the panel, -1 when moving it left does. */
  direction: 1 | -1
  /** Index of the column the handle follows (its right edge). */
  afterColumn: number
}

/** The handles that show: only between two visible areas of the pair they name, side by side. */
export function resizeHandles(preset: Preset, grid: GridLayout): HandleSpec[] {
  const specs: HandleSpec[] = []
  if (grid.areas.length > 1) {
    if (preset.handles.includes('left-right') && grid.areas[0].length > 1) {
      specs.push({ name: 'left-right', panel: 'both', horizontal: false, direction: -1, afterColumn: 0 })
    }
    if (preset.handles.includes('top-bottom')) {
      specs.push({ name: 'top-bottom', panel: null, horizontal: true, direction: 1, afterColumn: 0 })
    }
    return specs
  }
  const row = grid.areas[0]
  const flexAt = row.indexOf(preset.flexible)
  for (const name of preset.handles) {
    const [a, b] = name.split('-') as Area[]
    const i = row.indexOf(a)
    if (i < 0 || row[i + 1] !== b) continue
    const leftOfFlex = flexAt < 0 || i + 1 <= flexAt
    const panel = (leftOfFlex ? (a === preset.flexible ? b : a) : b === preset.flexible ? a : b) as Panel
    const panelIndex = row.indexOf(panel)
    specs.push({ name, panel, horizontal: false, direction: panelIndex < (flexAt < 0 ? row.length : flexAt) ? 1 : -1, afterColumn: i })
  }
  return specs
}
