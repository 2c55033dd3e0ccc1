import { describe, expect, it } from 'vitest'
import {
  clampWidth,
  defaultWidth,
  gridLayout,
  nextPreset,
  PRESET_CYCLE,
  PRESETS,
  resizeHandles,
  type Panel,
  type PresetName,
} from './presets'

const all = { agents: true, chat: true, explorer: true }
const lg = { agents: 260, explorer: 280, chat: 380 }

function layout(name: PresetName, toggles: Record<Panel, boolean> = all, windowWidth = 1800, widths = lg) {
  const preset = PRESETS[name]
  const grid = gridLayout({ preset, toggles, widths, windowWidth, splitRatio: 70 })
  return { grid, handles: resizeHandles(preset, grid).map((h) => h.name) }
}

describe('layout presets', () => {
  it.each([
    [
      'default',
      [['rail', 'agents', 'chat', 'main', 'explorer']],
      ['48px', '260px', '380px', 'minmax(0, 1fr)', '280px'],
      ['agents-chat', 'chat-main', 'main-explorer'],
    ],
    [
      'native',
      [['explorer', 'main', 'chat', 'agents', 'rail']],
      ['280px', 'minmax(0, 1fr)', '380px', '260px', '48px'],
      ['explorer-main', 'main-chat', 'chat-agents'],
    ],
    ['explorer', [['rail', 'chat', 'explorer']], ['48px', '380px', 'minmax(0, 1fr)'], ['chat-explorer']],
    ['browse', [['rail', 'explorer', 'main']], ['48px', '280px', 'minmax(0, 1fr)'], ['explorer-main']],
    ['app', [['main', 'chat', 'agents']], ['minmax(0, 1fr)', '380px', '260px'], ['main-chat', 'chat-agents']],
  ] as const)('%s with every panel on', (name, areas, columns, handles) => {
    const { grid, handles: shown } = layout(name)
    expect(grid.areas).toEqual(areas)
    expect(grid.columns).toEqual(columns)
    expect(grid.rows).toBeNull()
    expect(shown).toEqual(handles)
  })

  it('split shows all four panels in two rows at 70/30', () => {
    const { grid, handles } = layout('split')
    expect(grid.areas).toEqual([
      ['main', 'agents'],
      ['chat', 'explorer'],
    ])
    expect(grid.columns).toEqual(['minmax(0, 1fr)', '280px'])
    expect(grid.rows).toEqual(['70fr', '30fr'])
    expect(handles).toEqual(['left-right', 'top-bottom'])
  })

  it('a hidden panel drops out of the grid and its handles go with it', () => {
    const { grid, handles } = layout('default', { agents: false, chat: true, explorer: false })
    expect(grid.areas).toEqual([['rail', 'chat', 'main']])
    expect(handles).toEqual(['chat-main'])
    expect(layout('default', { agents: true, chat: false, explorer: true }).handles).toEqual(['agents-main', 'main-explorer'])
  })

  it('a short row of the split preset stretches to the full width', () => {
    const { grid } = layout('split', { agents: false, chat: true, explorer: true })
    expect(grid.areas).toEqual([
      ['main', 'main'],
      ['chat', 'explorer'],
    ])
  })

  it('on a 1200 px window the chat shrinks first, never below 200', () => {
    expect(layout('default', all, 1200).grid.widths).toEqual({ agents: 260, explorer: 280, chat: 380 })
    const narrow = layout('default', all, 800).grid.widths
    expect(narrow).toEqual({ agents: 260, explorer: 280, chat: 212 })
    const tiny = layout('default', all, 500).grid.widths
    expect(tiny).toEqual({ agents: 160, explorer: 160, chat: 200 })
  })

  it('cycles app, default, native, split, explorer, browse and back', () => {
    let name: PresetName = 'app'
    const seen: PresetName[] = [name]
    for (let i = 0; i < 6; i++) seen.push((name = nextPreset(name)))
    expect(seen).toEqual([...PRESET_CYCLE, 'app'])
  })

  it.each([
    ['lg', 'chat', 380],
    ['xs', 'agents', 200],
    ['xxl', 'explorer', 300],
    ['unknown', 'chat', 380],
    ['md', 'other', 250],
  ])('the default %s width of %s is %i', (breakpoint, panel, width) => {
    expect(defaultWidth(breakpoint, panel)).toBe(width)
  })

  it.each([
    ['chat', 100, 200],
    ['agents', 150, 160],
    ['explorer', 2000, 2000],
    ['other', 100, 150],
    ['other', 900, 600],
  ])('a %s width of %i is kept at %i', (panel, width, kept) => {
    expect(clampWidth(panel, width)).toBe(kept)
  })

  it('handles grow the panel away from the flexible area', () => {
    const preset = PRESETS.default
    const grid = gridLayout({ preset, toggles: all, widths: lg, windowWidth: 1800, splitRatio: 70 })
    const byName = Object.fromEntries(resizeHandles(preset, grid).map((h) => [h.name, [h.panel, h.direction]]))
    expect(byName).toEqual({ 'agents-chat': ['agents', 1], 'chat-main': ['chat', 1], 'main-explorer': ['explorer', -1] })
  })
})
