// The desktop page's routes. Views load lazily, so the first download holds
// only what the connect screen needs.
import { createRouter, createWebHistory, type RouterHistory } from 'vue-router'
import { useDesktopStore } from './stores/desktop'
import { isScreenLocked } from '../frame/lock/screenLock'

declare module 'vue-router' {
  interface RouteMeta {
    needsWorkspace?: boolean
  }
}

/** Views the lock screen keeps closed. */
export const LOCKED_PATHS = ['/terminal', '/files']

export function createAppRouter(history: RouterHistory = createWebHistory()) {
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
      // The window's first address (index.html) is no route and lands here too.
      { path: '/:unknown(.*)*', redirect: '/' },
    ],
  })

  router.beforeEach((to) => {
    if (to.meta.needsWorkspace && !useDesktopStore().isConnected) return { name: 'connect' }
    // The terminal and the local files run commands without the workspace password.
    if (LOCKED_PATHS.some((path) => to.path === path || to.path.startsWith(`${path}/`)) && isScreenLocked()) return false
    return true
  })

  return router
}
