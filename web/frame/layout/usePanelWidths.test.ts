// Panel widths against the simulator: clamped, kept per breakpoint, and saved
// once, half a second after the last change.
import { describe, expect, it } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { requestsTo } = await import('../../core/testing/simulator')
const { usePanelWidths } = await import('./usePanelWidths')

const { sim } = await simulatorSuite({ signIn: true })
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))
const saves = async () => (await requestsTo(sim, '/api/user/preferences')).filter((r) => r.method === 'PUT')

describe('panel widths', () => {
  it('clamps each panel to its limits and keeps the other panels of the breakpoint at their defaults', () => {
    const w = usePanelWidths('md')
    w.setWidth('chat', 120)
    w.setWidth('agents', 5000)
    w.setWidth('notes', 900)
    expect(w.widths.value).toMatchObject({ chat: 200, agents: 5000, explorer: 240 })
    expect(w.getWidth('notes')).toBe(600)
    w.resize('chat', 50)
    expect(w.getWidth('chat')).toBe(250)
    w.reset('chat')
    expect(w.getWidth('chat')).toBe(320)
    expect(usePanelWidths('xxl').widths.value).toEqual({ agents: 280, explorer: 300, chat: 400 })
    expect(usePanelWidths('unknown').widths.value).toEqual({ agents: 260, explorer: 280, chat: 380 })
  })

  it('saves every breakpoint in one preference 500 ms after the last change', async () => {
    const w = usePanelWidths('lg')
    for (const px of [300, 320, 340]) {
      w.setWidth('chat', px)
      await sleep(100)
    }
    expect(await saves()).toHaveLength(0)
    await sleep(700)
    const sent = await saves()
    expect(sent).toHaveLength(1)
    expect(sent[0].body).toEqual({ panel_widths: { lg: { agents: 260, explorer: 280, chat: 340 } } })
    expect(w.isSaving.value).toBe(false)
  })

  it('merges saved widths of known breakpoints over the defaults', async () => {
    const w = usePanelWidths('sm')
    await w.loadFromServer({ panel_widths: { sm: { chat: 500 }, huge: { chat: 1 } } })
    expect(w.widths.value).toEqual({ agents: 200, explorer: 200, chat: 500 })
    expect(Object.keys(w.allWidths.value)).not.toContain('huge')
    w.resetAll()
    expect(w.widths.value).toEqual({ agents: 200, explorer: 200, chat: 280 })
  })
})
