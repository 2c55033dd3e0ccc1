// The panel widths and full-screen mode are the signed-in user's: the session
// end puts them back, and no width save is left to run for the next user.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { freshPinia } from '@core/testing/pinia'
import { runSessionEndHooks } from '@core/session/lifecycle'
import { useFrameLayoutStore } from './layoutStore'

afterEach(() => vi.useRealTimers())

describe('the frame layout at the session end', () => {
  it('forgets the widths and full-screen mode, and drops the pending save', () => {
    vi.useFakeTimers()
    freshPinia()
    const layout = useFrameLayoutStore()
    layout.applyPreferences({ panel_widths: { lg: { chat: 420 } } })
    layout.resize('agents', 'lg', 300)
    layout.toggleFullscreen()
    expect(layout.widthsFor('lg')).toMatchObject({ chat: 420, agents: 300 })
    const save = vi.spyOn(layout, 'saveWidths').mockResolvedValue()

    runSessionEndHooks()
    expect(layout.panelWidths).toEqual({})
    expect(layout.fullscreen).toBe(false)
    expect(layout.widthsFor('lg')).toEqual({ agents: 260, explorer: 280, chat: 380 })
    vi.runAllTimers()
    expect(save).not.toHaveBeenCalled()
  })
})
