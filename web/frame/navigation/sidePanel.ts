// Which view the explorer side panel shows; the palette and the frame switch
// it to the search.
import { reactive } from 'vue'

export type SidePanelView = 'explorer' | 'search' | 'integrations'

export const sidePanel = reactive({ view: 'explorer' as SidePanelView })

export function showSidePanelView(view: SidePanelView): void {
  sidePanel.view = view
  window.dispatchEvent(new CustomEvent('vask:side-panel-view', { detail: { view } }))
}
