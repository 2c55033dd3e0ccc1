// Widths of the studio's three panels, saved as one object under the
// context's key. Saved values are clamped to their limits when read back:
// anything of this origin can write to local storage.
export type PanelName = 'extensions' | 'chat' | 'explorer'

export const PANEL_LIMITS: Readonly<Record<PanelName, { initial: number; min: number; max: number }>> = Object.freeze({
  extensions: { initial: 280, min: 200, max: 500 },
  chat: { initial: 380, min: 300, max: 700 },
  explorer: { initial: 280, min: 200, max: 500 },
})

export type PanelWidths = Record<PanelName, number>

const NAMES = Object.keys(PANEL_LIMITS) as PanelName[]

export const defaultWidths = (): PanelWidths => Object.fromEntries(NAMES.map((n) => [n, PANEL_LIMITS[n].initial])) as PanelWidths

export function clampWidth(name: PanelName, value: number): number {
  const { min, max } = PANEL_LIMITS[name]
  return Math.round(Math.min(max, Math.max(min, value)))
}

export function readWidths(key: string): PanelWidths {
  const widths = defaultWidths()
  try {
    const saved = JSON.parse(localStorage.getItem(key) ?? '{}') as unknown
    if (typeof saved !== 'object' || saved === null) return widths
    for (const name of NAMES) {
      const value = (saved as Record<string, unknown>)[name]
      if (typeof value === 'number' && Number.isFinite(value)) widths[name] = clampWidth(name, value)
    }
  } catch {
    // unreadable: the defaults
  }
  return widths
}

export function saveWidths(key: string, widths: PanelWidths): void {
  localStorage.setItem(key, JSON.stringify(widths))
}
