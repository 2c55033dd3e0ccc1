// The side panel's view belongs to the session: the next one starts on the explorer.
import { describe, expect, it } from 'vitest'
import { runSessionEndHooks } from '../../core/session/lifecycle'
import { showSidePanelView, sidePanel } from './sidePanel'

describe('the side panel view', () => {
  it('goes back to the explorer when the session ends', () => {
    showSidePanelView('search')
    expect(sidePanel.view).toBe('search')
    runSessionEndHooks()
    expect(sidePanel.view).toBe('explorer')
  })
})
