// The first navigation of the page against the desktop store's boot.
import { describe, expect, it } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import { FakeHost } from './testing/fakeHost'

new FakeHost().install()
const { freshPinia } = await import('./testing/pinia')
const { createAppRouter } = await import('./router')
const { useDesktopStore } = await import('./stores/desktop')

const ACME = { id: 'acme.test', domain: 'acme.test', name: 'Acme', protocol: 'https', addedAt: 1, token: 't' }

function deferred() {
  let resolve = () => {}
  const promise = new Promise<void>((r) => (resolve = r))
  return { promise, resolve }
}

describe('the first route', () => {
  it.each([
    ['a workspace connected during boot lands on the workspace', true, '/'],
    ['no workspace after boot lands on the connect screen', false, '/connect'],
  ])('%s, and never passes the other', async (_what, connects, landing) => {
    freshPinia()
    const decided = deferred()
    const router = createAppRouter(createMemoryHistory(), { startDecided: decided.promise })
    const seen: string[] = []
    router.afterEach((to) => void seen.push(to.path))
    const first = router.push('/')
    await new Promise((r) => setTimeout(r, 20))
    expect(seen).toEqual([])
    if (connects) useDesktopStore().$patch({ activeWorkspace: ACME })
    decided.resolve()
    await first
    expect(seen).toEqual([landing])
  })

  it.each(['/?openSettings=security', '/index.html?openSettings=security'])(
    'an address with a start query (%s) keeps it until the workspace reads it',
    async (address) => {
      freshPinia()
      const decided = deferred()
      const router = createAppRouter(createMemoryHistory(), { startDecided: decided.promise })
      const first = router.push(address)
      await new Promise((r) => setTimeout(r, 20))
      useDesktopStore().$patch({ activeWorkspace: ACME })
      decided.resolve()
      await first
      expect([router.currentRoute.value.path, router.currentRoute.value.query]).toEqual(['/', { openSettings: 'security' }])
    },
  )

  it('the connect screen and the settings never wait for the boot', async () => {
    freshPinia()
    const router = createAppRouter(createMemoryHistory(), { startDecided: new Promise(() => {}) })
    await router.push('/connect')
    expect(router.currentRoute.value.name).toBe('connect')
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('desktop-settings')
  })
})
