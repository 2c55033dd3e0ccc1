// The connect screen's behaviour inside the desktop shell, run in a mounted
// component so it has its router, texts and stores as in the page.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick } from 'vue'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'
import { freshPinia } from '../testing/pinia'

new FakeHost().install()
const { useWorkspaceConnect } = await import('./useWorkspaceConnect')
const { acceptSignInAnswer, clearPendingSignIn, pendingSignInDomain } = await import('./pendingSignIn')
const { createAppRouter } = await import('../router')
const { i18n } = await import('../i18n')
const { useDesktopStore } = await import('../stores/desktop')
const { unbindWorkspace } = await import('../http/globalClient')

let host: FakeHost
let router: Router
let screen: ReturnType<typeof useWorkspaceConnect>

beforeEach(async () => {
  host = new FakeHost().install()
  const pinia = freshPinia()
  router = createAppRouter(createMemoryHistory())
  await router.push('/connect')
  const Harness = defineComponent({
    setup() {
      screen = useWorkspaceConnect()
      return () => h('div')
    },
  })
  createApp(Harness).use(pinia).use(router).use(i18n).mount(document.createElement('div'))
  await nextTick()
})

afterEach(() => {
  clearPendingSignIn()
  unbindWorkspace()
  vi.restoreAllMocks()
})

const SIGN_IN = 'https://acme.test/login?desktop=osx'

describe('connect screen in the desktop', () => {
  it('hides the menu bar when it opens and presets the workspace of its address', async () => {
    await screen.mount({ domain: 'acme.test', name: 'Acme', logo_placement: 'app_icon' })
    expect(host.callsOf('set_menu_visible')).toEqual([{ visible: false }])
    expect(screen.preset.value).toMatchObject({ domain: 'acme.test', name: 'Acme', logo_placement: 'app_icon' })
  })

  it('with a preset opens the sign-in in the system browser and records it as pending', async () => {
    await screen.init({ domain: 'acme.test', logo_placement: 'plain' })
    await screen.continueSignIn()
    expect(host.callsOf('plugin:shell|open')).toEqual([{ path: SIGN_IN }])
    expect(screen.waiting.value).toBe(true)
    expect(pendingSignInDomain()).toBe('acme.test')
    screen.startOver()
    expect(screen.waiting.value).toBe(false)
    expect(acceptSignInAnswer('acme.test')).toBe(false)
  })

  it('shows the host’s message when the browser cannot be opened', async () => {
    host.failing.set('plugin:shell|open', 'plugin:shell|open: no handler for https')
    await screen.init({ domain: 'acme.test', logo_placement: 'plain' })
    await screen.continueSignIn()
    expect(screen.error.value).toBe('plugin:shell|open: no handler for https')
    expect(screen.waiting.value).toBe(false)
    expect(screen.busy.value).toBe(false)
  })

  describe('saved workspace chips', () => {
    async function saved(token: string | null) {
      const desktop = useDesktopStore()
      await desktop.addWorkspace({ domain: 'acme.test', token: 'first', name: 'Acme' })
      await desktop.disconnect()
      if (token === null) host.keyring.delete('acme.test')
      await router.push('/connect')
      host.calls.length = 0
      return desktop.workspaces[0]
    }

    it('connect the chosen workspace and go to it', async () => {
      const record = await saved('first')
      await screen.chooseWorkspace(record)
      expect(useDesktopStore().activeWorkspace?.id).toBe('acme.test')
      expect(router.currentRoute.value.name).toBe('home')
      expect(host.callsOf('plugin:window|set_size')).toEqual([{ width: 1440, height: 900 }])
    })

    it('start a new browser sign-in when the workspace has no token', async () => {
      const record = await saved(null)
      await screen.chooseWorkspace(record)
      expect(screen.error.value).toBe('')
      expect(screen.waiting.value).toBe(true)
      expect(host.callsOf('plugin:shell|open')).toEqual([{ path: SIGN_IN }])
      expect(pendingSignInDomain()).toBe('acme.test')
      expect(router.currentRoute.value.name).toBe('connect')
    })

    it('show any other failure, and a failed removal', async () => {
      const record = await saved('first')
      host.failing.set('credential_get', 'credential_get: keyring locked')
      await screen.chooseWorkspace(record)
      expect(screen.error.value).toBe('credential_get: keyring locked')
      host.failing.set('plugin:store|load', 'plugin:store|load: disk full')
      await screen.removeWorkspace(record)
      expect(screen.error.value).toBe('plugin:store|load: disk full')
    })
  })

  it('refuses a malformed typed address before anything is called', async () => {
    await screen.init({})
    host.calls.length = 0
    screen.address.value = 'acme.test@evil.test'
    await screen.continueSignIn()
    expect(screen.error.value).toBe("That workspace doesn't exist. Check the address and try again.")
    expect(host.calls).toEqual([])
    screen.address.value = '   '
    await screen.continueSignIn()
    expect(screen.error.value).toBe('')
  })

  describe('the probe of a typed address', () => {
    const found = () => ({ ok: true, status: 200, json: async () => ({ name: 'Acme' }) }) as Response
    // A fetch that answers only when the page gives up on it.
    const hanging = (url: unknown, init?: RequestInit) =>
      new Promise<Response>((_resolve, reject) => {
        if (!String(url).endsWith('/api/tenant')) reject(new TypeError('no build config here'))
        init?.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))
      })

    it('Start over after a probe returns to an empty, editable field', async () => {
      vi.spyOn(globalThis, 'fetch').mockResolvedValue(found())
      await screen.init({})
      screen.address.value = 'acme.test'
      await screen.continueSignIn()
      expect(screen.error.value).toBe('')
      expect(screen.waiting.value).toBe(true)
      expect(screen.preset.value?.name).toBe('Acme')
      screen.startOver()
      expect(screen.preset.value).toBeNull()
      expect(screen.address.value).toBe('')
      expect(screen.waiting.value).toBe(false)
      expect(pendingSignInDomain()).toBeNull()
    })

    it('Start over keeps a preset that came with the screen’s address', async () => {
      await screen.init({ domain: 'acme.test', name: 'Acme', logo_placement: 'plain' })
      await screen.continueSignIn()
      screen.startOver()
      expect(screen.preset.value?.domain).toBe('acme.test')
    })

    it('gives up on a probe that never answers and reports the workspace unreachable', async () => {
      vi.useFakeTimers()
      try {
        vi.spyOn(globalThis, 'fetch').mockImplementation(hanging)
        await screen.init({})
        screen.address.value = 'acme.test'
        const run = screen.continueSignIn()
        await vi.advanceTimersByTimeAsync(14_900)
        expect(screen.probing.value).toBe(true)
        expect(screen.error.value).toBe('')
        await vi.advanceTimersByTimeAsync(200)
        await run
        expect(screen.error.value).toBe("Couldn't reach that workspace. Check the address and your connection.")
        expect(screen.busy.value).toBe(false)
        expect(host.callsOf('plugin:shell|open')).toEqual([])
      } finally {
        vi.useRealTimers()
      }
    })

    it.each([
      ['typing on', () => (screen.address.value = 'acme.tes')],
      ['Start over', () => screen.startOver()],
    ])('%s ends a probe in flight without a message or a browser', async (_what, giveUp) => {
      vi.spyOn(globalThis, 'fetch').mockImplementation(hanging)
      await screen.init({})
      screen.address.value = 'acme.test'
      const run = screen.continueSignIn()
      await nextTick()
      expect(screen.probing.value).toBe(true)
      giveUp()
      await run
      expect(screen.probing.value).toBe(false)
      expect(screen.busy.value).toBe(false)
      expect(screen.error.value).toBe('')
      expect(screen.preset.value).toBeNull()
      expect(host.callsOf('plugin:shell|open')).toEqual([])
    })
  })
})
