// An extension bundle mounted through the isolated frame host against the
// same verified bytes run in the page, as the dashboard's widget loader runs
// its scripts; and a bundle's `ctx.api.get("/user")` through the frame's port
// against `api.get` in the page. Both sides fetch and check the same bytes
// from the same workspace, so the difference is the frame and its port.
import { createPinia, setActivePinia } from 'pinia'
import { api } from '@core/http/api'
import { bindWorkspace, workspaceOrigin } from '@core/http/globalClient'
import { useTenantStore } from '@core/stores/tenant'
import { ExtensionFrame, type FrameBoot } from '../frame/frameHost'
import { fetchVerifiedBundle } from '../frame/bundleBytes'
import { extensionThemeVars } from '../frame/themeVars'

setActivePinia(createPinia())

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()))

function stage(): HTMLElement {
  const el = document.createElement('div')
  el.className = 'stage'
  document.body.appendChild(el)
  return el
}

async function resolved(id: string): Promise<{ bundle: string; integrity: string }> {
  const answer = await api.get(`/installed-extensions/${id}/resolve`)
  return { bundle: answer.data.data.urls.bundle, integrity: answer.data.data.urls.bundle_integrity }
}

function boot(bundleText: string, extensionId: string): FrameBoot {
  return {
    bundleText,
    extensionId,
    tenant: { id: 1 },
    user: { id: 12, name: 'Bench', email: 'bench@example.test' },
    dataModel: null,
    credentials: {},
    texts: { 'ext_fx_hello.greeting': 'Hello' },
    theme: { vars: extensionThemeVars({}, false), colorScheme: 'light' },
  }
}

function frameOf(container: HTMLElement, bundleText: string, extensionId: string, onMounted: () => void): ExtensionFrame {
  return new ExtensionFrame(container, {
    mode: 'installed',
    origins: { asset: location.origin, workspace: workspaceOrigin() },
    title: 'bench',
    boot: boot(bundleText, extensionId),
    client: api,
    storageKey: `bench:${extensionId}`,
    onMounted,
  })
}

async function viaHost(id: string): Promise<number> {
  const container = stage()
  const start = performance.now()
  const { bundle, integrity } = await resolved(id)
  const verified = await fetchVerifiedBundle(bundle, integrity, 'installed')
  ;(window as unknown as { lastFetch: number }).lastFetch = performance.now() - start
  let frame: ExtensionFrame | null = null
  await new Promise<void>((resolve) => {
    frame = frameOf(container, verified.text, id, resolve)
  })
  await nextFrame()
  const took = performance.now() - start
  frame!.destroy()
  container.remove()
  return took
}

// What the widget loader does: the checked text as a blob script in the page, then mount.
async function inPage(id: string): Promise<number> {
  const container = stage()
  const start = performance.now()
  const { bundle, integrity } = await resolved(id)
  const verified = await fetchVerifiedBundle(bundle, integrity, 'installed')
  const global = window as unknown as { AppExtension?: { mount: (el: HTMLElement, ctx: unknown) => void } }
  delete global.AppExtension
  const url = URL.createObjectURL(new Blob([verified.text], { type: 'text/javascript' }))
  await new Promise<void>((resolve, reject) => {
    const script = document.createElement('script')
    script.src = url
    script.onload = () => resolve()
    script.onerror = () => reject(new Error('script'))
    document.head.appendChild(script)
  })
  URL.revokeObjectURL(url)
  const texts = boot('', id).texts
  global.AppExtension!.mount(container, { ...boot('', id), api, t: (key: string) => texts[key] ?? key, subscribe: () => () => {} })
  await nextFrame()
  const took = performance.now() - start
  container.remove()
  return took
}

const CALLER = (count: number) => `window.AppExtension = {
  mount: async function (el, ctx) {
    var times = [];
    for (var i = 0; i < ${count}; i++) {
      var t = performance.now();
      await ctx.api.get("/user");
      times.push(performance.now() - t);
    }
    localStorage.setItem("times", JSON.stringify(times));
  }
};`

async function portGets(count: number): Promise<number[]> {
  const container = stage()
  const key = 'bench:ext_bench_caller'
  localStorage.removeItem(key)
  const frame = frameOf(container, CALLER(count), 'ext_bench_caller', () => {})
  for (;;) {
    const stored = JSON.parse(localStorage.getItem(key) ?? '{}')
    if (stored.times) {
      frame.destroy()
      container.remove()
      return JSON.parse(stored.times)
    }
    await new Promise((r) => setTimeout(r, 20))
  }
}

async function directGets(count: number): Promise<number[]> {
  const times: number[] = []
  for (let i = 0; i < count; i++) {
    const t = performance.now()
    await api.get('/user')
    times.push(performance.now() - t)
  }
  return times
}

declare global {
  interface Window {
    bench: unknown
  }
}

window.bench = {
  signIn(workspaceOrigin: string, token: string) {
    bindWorkspace('bench', workspaceOrigin, token)
    useTenantStore().setToken(token)
    // A plain browser page calls its own server; the desktop page calls the workspace.
    api.defaults.baseURL = `${new URL(workspaceOrigin).origin}/api`
  },
  viaHost,
  inPage,
  portGets,
  directGets,
}
