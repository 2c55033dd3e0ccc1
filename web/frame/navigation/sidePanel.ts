// Which view the explorer side panel shows; the palette and the frame switch
// it to the search.
import { reactive } from 'vue'
import { onSessionEnd } from '../../core/session/lifecycle'

export type SidePanelView = 'explorer' | 'search' | 'integrations'

export const sidePanel = reactive({ view: 'explorer' as SidePanelView })

export function showSidePanelView(view: SidePanelView): void {
  sidePanel.view = view
  window.dispatchEvent(new CustomEvent('vask:side-panel-view', { detail: { view } }))
}

// The next user starts on the explorer, not on the last user's search.
onSessionEnd('side panel view', () => {
  sidePanel.view = 'explorer'
})
