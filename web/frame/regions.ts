// The places of the staff frame that other areas fill: each is a lazily
// loaded component, empty until its area lands. An area plugs itself in by
// setting its line here.
import type { Component } from 'vue'

export type RegionLoader = () => Promise<Component | { default: Component }>

export interface FrameRegions {
  /** The 48 px module rail of presets that have one. */
  rail: RegionLoader | null
  /** The app layout's navigation drawer, left of the grid. */
  appNav: RegionLoader | null
  /** The app layout's module rail beside the drawer, with several business modules. */
  moduleRail: RegionLoader | null
  /** The explorer side panel (tree, search). */
  explorer: RegionLoader | null
  /** The agent sidebar; it may emit `openRecharge`. */
  agents: RegionLoader | null
  /** The chat panel, in its column and in the full-screen chat dialog; it emits `open-fullscreen`. */
  chat: RegionLoader | null
  /** The dialog of a preview pushed on the user's channel: `modelValue`, `preview`, `open-document`. */
  pdfPreview: RegionLoader | null
  /** Top bar, after the dashboard button: the search field. */
  topBarSearch: RegionLoader | null
  /** Top bar, right side before the frame's own buttons: notification and voicemail bells, help menu. */
  topBarActions: RegionLoader | null
  /** Top bar, far right: the account menu. */
  topBarAccount: RegionLoader | null
  /** The Spotlight business-story dialog, mounted once the top bar's trigger is first used. */
  spotlight: RegionLoader | null
  /** The outbound campaign dialog: `modelValue`, `launched`; loaded when first opened. */
  outboundInvoker: RegionLoader | null
  /** Dialogs, toasts and listeners mounted once for the whole frame. */
  overlays: RegionLoader[]
}

export const FRAME_REGIONS: FrameRegions = {
  rail: () => import('./navigation/FrameRail.vue'),
  appNav: () => import('./navigation/AppNav.vue'),
  moduleRail: () => import('./navigation/ExtensionRail.vue'),
  explorer: () => import('./navigation/SidebarPanel.vue'),
  agents: () => import('../modules/agent/views/AgentSidebar.vue'),
  chat: () => import('../modules/agent/views/ChatPanel.vue'),
  pdfPreview: () => import('../modules/agent/components/PdfPreviewDialog.vue'),
  topBarSearch: () => import('./search/TopBarSearch.vue'),
  topBarActions: () => import('./services/TopBarActions.vue'),
  topBarAccount: () => import('./account/AccountMenu.vue'),
  spotlight: () => import('../modules/agent/components/GenerativeUIDialog.vue'),
  outboundInvoker: () => import('../modules/agent/components/OutboundInvokerDialog.vue'),
  overlays: [
    () => import('./search/NavigationOverlays.vue'),
    () => import('./services/FrameServices.vue'),
    () => import('./notifications/AgentNotificationTab.vue'),
  ],
}
