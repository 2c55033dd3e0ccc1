// Mounts a view the way the page does: the widget library with the app's
// theme set, texts, stores and (when given) a router. For component tests.
import { createApp, nextTick, type Component } from 'vue'
import type { Router } from 'vue-router'
import type { Pinia } from 'pinia'
import { createAppVuetify } from '../theme/vuetifySetup'
import { i18n } from '../i18n'
import { freshPinia } from './pinia'

export interface MountedView {
  root: HTMLElement
  unmount(): void
  /** The element with that test id, anywhere in the document (dialogs render outside the root). */
  find(testId: string): HTMLElement | null
  text(testId: string): string
}

// The test DOM has no visual viewport; overlays (dialogs, menus) place themselves by it.
if (typeof window !== 'undefined' && !('visualViewport' in window)) {
  Object.defineProperty(window, 'visualViewport', {
    configurable: true,
    value: Object.assign(new EventTarget(), { width: 1440, height: 900, scale: 1, offsetLeft: 0, offsetTop: 0 }),
  })
}

// Views still mounted when a test ends are unmounted by the shared clean-up
// (endOfTest.ts), so their unmount hooks stop what they started.
const MOUNTED = Symbol.for('vask.testing.mountedViews')
const mounted = ((globalThis as typeof globalThis & { [MOUNTED]?: Set<() => void> })[MOUNTED] ??= new Set())

export async function mountView(
  component: Component,
  props: Record<string, unknown> = {},
  { router, pinia = freshPinia() }: { router?: Router; pinia?: Pinia } = {},
): Promise<MountedView> {
  const root = document.createElement('div')
  document.body.appendChild(root)
  const app = createApp(component, props).use(pinia).use(createAppVuetify()).use(i18n)
  if (router) app.use(router)
  app.mount(root)
  const unmount = () => {
    mounted.delete(unmount)
    app.unmount()
    root.remove()
  }
  mounted.add(unmount)
  await nextTick()
  const find = (testId: string) => document.querySelector<HTMLElement>(`[data-testid="${testId}"]`)
  return {
    root,
    find,
    text: (testId) => find(testId)?.textContent?.trim() ?? '',
    unmount,
  }
}

/**
 * Waits until the check holds, for views that load or answer asynchronously; the check may ask the simulator.
 * Generous, as a view loaded on demand is compiled on first use, slowly on a busy machine; a passing check returns at once.
 */
export async function until(check: () => unknown, what = 'the condition', timeoutMs = 15_000): Promise<void> {
  const end = Date.now() + timeoutMs
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 10))
  }
}
