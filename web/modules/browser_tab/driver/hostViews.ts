// The agent-browser commands of the host, as the loop and the panel call
// them. Tab ids always travel as text; only the embed and the same-tab
// navigation pass their failures on.
import { invoke, isDesktop } from '@core/bridge/native'
import type { Bounds } from '../stores/driverState'

export const DEFAULT_BOUNDS: Bounds = { x: 360, y: 120, width: 900, height: 640 }

const rounded = (r: Bounds): Bounds => ({
  x: Math.round(r.x),
  y: Math.round(r.y),
  width: Math.round(r.width),
  height: Math.round(r.height),
})

/** The rectangle when it is big enough to place a view in, else the default. */
export const usable = (r: Bounds | null | undefined): Bounds => (r && r.width > 50 && r.height > 50 ? rounded(r) : { ...DEFAULT_BOUNDS })

const quiet = (cmd: string, args: Record<string, unknown>) =>
  isDesktop
    ? invoke(cmd, args).then(
        () => undefined,
        () => undefined,
      )
    : Promise.resolve()

export function embedBrowserTab(url: string, rect: Bounds | null, tab: string): Promise<void> {
  const r = usable(rect)
  return invoke('agent_browser_embed', { url: url || 'about:blank', ...r, tab: String(tab) }).then(() => undefined)
}

export function navigateBrowserTab(url: string, tab: string): Promise<void> {
  return invoke('open_agent_browser', { url, tab: String(tab) }).then(() => undefined)
}

export function setBrowserTabBounds(rect: Bounds | null, tab: string): Promise<void> {
  if (!rect) return Promise.resolve()
  return quiet('agent_browser_set_bounds', { ...rounded(rect), tab: String(tab) })
}

export function setInputShield(show: boolean, rect: Bounds | null): Promise<void> {
  return quiet('agent_browser_shield', { show, ...usable(rect) })
}

export function activateBrowserTab(tab: string, rect: Bounds | null): Promise<void> {
  return quiet('agent_browser_set_active', { tab: String(tab), ...usable(rect) })
}

export function closeBrowserTab(tab: string): Promise<void> {
  return quiet('close_agent_browser', { tab: String(tab) })
}

/** Without a tab it reaches every agent view. */
export function setBrowserViewsVisible(visible: boolean, tab?: string): Promise<void> {
  return quiet('agent_browser_set_visible', tab === undefined ? { visible } : { visible, tab: String(tab) })
}

export function closeAllBrowserTabs(): Promise<void> {
  return quiet('close_all_agent_browser', {})
}
