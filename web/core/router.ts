// The desktop page's routes. Views load lazily, so the first download holds
// only what the connect screen needs.
import { createRouter, createWebHistory, type RouterHistory } from 'vue-router'
import { useDesktopStore } from './stores/desktop'
import { isScreenLocked } from './session/screenLock'

declare module 'vue-router' {
  interface RouteMeta {
    needsWorkspace?: boolean
    /** Views that run local commands; closed while the screen is locked. */
    local?: boolean
  }
}

/**
 * `startDecided`: settles once the page start knows whether a workspace is
 * connected. Until then a route that needs one waits instead of falling back to
 * the connect screen, so a silent sign-in never shows that screen.
 */
export function createAppRouter(history: RouterHistory = createWebHistory(), { startDecided }: { startDecided?: Promise<unknown> } = {}) {
  const router = createRouter({
    history,
    routes: [
      { path: '/connect', name: 'connect', component: () => import('./views/WorkspaceConnect.vue') },
      {
        path: '/',
        name: 'home',
        component: () => import('./views/DesktopWorkspace.vue'),
        meta: { needsWorkspace: true },
      },
      {
        path: '/terminal',
        name: 'terminal',
        component: () => import('./views/DesktopTerminal.vue'),
        meta: { needsWorkspace: true, local: true },
      },
      {
        path: '/files',
        name: 'local-files',
        component: () => import('./views/LocalFileBrowser.vue'),
        meta: { needsWorkspace: true, local: true },
      },
      { path: '/settings', name: 'desktop-settings', component: () => import('./views/DesktopSettings.vue') },
      // The window's first address (index.html) is no route and lands here too.
      { path: '/:unknown(.*)*', redirect: '/' },
    ],
  })

  router.beforeEach(async (to) => {
    if (to.meta.needsWorkspace && startDecided) await startDecided.catch(() => {})
    if (to.meta.needsWorkspace && !useDesktopStore().isConnected) return { name: 'connect' }
    if (to.meta.local && isScreenLocked()) return { name: 'home' }
    return true
  })

  return router
}
