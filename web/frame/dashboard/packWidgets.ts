// Packs widgets into rows of 12 columns in order. A widget that does not fit
// starts a new row and the previous row's last widget widens to fill it; the
// last row is filled the same way.
export const GRID_COLUMNS = 12

export interface Packable {
  id: string
  colSpan: number
  rowSpan?: number
}

export interface PackedWidget<T extends Packable> {
  widget: T
  columns: number
  rows: number
}

export function packWidgets<T extends Packable>(widgets: readonly T[]): PackedWidget<T>[][] {
  const rows: PackedWidget<T>[][] = []
  let current: PackedWidget<T>[] = []
  let used = 0
  const close = () => {
    if (current.length === 0) return
    current[current.length - 1].columns += GRID_COLUMNS - used
    rows.push(current)
    current = []
    used = 0
  }
  for (const widget of widgets) {
    const columns = Math.max(1, Math.min(Math.round(Number(widget.colSpan) || 4), GRID_COLUMNS))
    if (used + columns > GRID_COLUMNS) close()
    current.push({ widget, columns, rows: Math.max(1, Math.round(Number(widget.rowSpan) || 1)) })
    used += columns
  }
  close()
  return rows
}
