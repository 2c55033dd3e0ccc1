// Turns the active workspace and its token into a signed-in session.
import { nextTick, ref, watch, type WatchStopHandle } from 'vue'
import type { Router } from 'vue-router'
import { isAxiosError } from 'axios'
import { globalClient } from '../http/globalClient'
import { setMenuVisible } from '../bridge/native'
import { storeSectorBranding } from '../branding/sectorCache'
import { useDesktopStore } from '../stores/desktop'
import { useTenantStore, type TenantUser } from '../stores/tenant'
import { describeError } from '../logging/describeError'
import { initEchoRuntime, loadRealtimeLibrary, realtimeClient } from '../realtime/echo'
import { runSessionStartHooks } from './lifecycle'

/** The line logged for a failed start: the server's status and message, else where the request went. */
export function sessionFailureText(error: unknown): string {
  if (isAxiosError(error) && error.response) {
    const message = (error.response.data as { message?: unknown } | undefined)?.message
    return `${error.response.status}: ${typeof message === 'string' && message ? message : error.message}`
  }
  const message = error instanceof Error ? error.message : String(error)
  return `${message} → ${globalClient.defaults.baseURL ?? '(no baseURL)'}`
}

function userOf(answer: unknown): TenantUser | null {
  const body = answer as { data?: unknown; id?: unknown } | null
  if (body && typeof body.data === 'object' && body.data !== null) return body.data as TenantUser
  if (body && body.id !== undefined) return body as TenantUser
  return null
}

export function useSessionStart(router: Router) {
  const ready = ref(false)
  const failure = ref<string | null>(null)
  let stopWatch: WatchStopHandle | null = null

  async function endSession(): Promise<void> {
    const tenant = useTenantStore()
    ready.value = false
    tenant.logout()
    const signingOut = useDesktopStore().signOut()
    await setMenuVisible(false)
    await router.push('/connect')
    await signingOut
  }

  async function start(): Promise<void> {
    failure.value = null
    ready.value = false
    stopWatch?.()
    stopWatch = null

    const desktop = useDesktopStore()
    const tenant = useTenantStore()
    try {
      const workspace = desktop.activeWorkspace
      if (!workspace?.token) {
        throw new Error(`No token in active workspace (id=${workspace?.id}, domain=${workspace?.domain})`)
      }
      desktop.beginSession(workspace.id)
      try {
        tenant.prepareForNewSession()
      } catch (error) {
        console.warn('prepareForNewSession non-fatal error:', describeError(error))
      }
      tenant.setToken(workspace.token)
      await nextTick()

      const [userAnswer, tenantRecord, init] = await Promise.all([
        globalClient.get('/api/user'),
        tenant.fetchTenant(),
        globalClient
          .post('/api/init')
          .then((answer) => answer.data)
          .catch(() => null),
        // Fetched alongside, so the client starts with the session's answers.
        loadRealtimeLibrary().catch((error: unknown) => console.error('Realtime client failed to load:', describeError(error))),
      ])
      const user = userOf(userAnswer.data)
      if (user) tenant.setUser(user)

      if (init?.reverb) initEchoRuntime(init.reverb)
      else if (!realtimeClient()) console.warn('No reverb config from /api/init — WebSockets disabled')
      if (realtimeClient()) tenant.subscribeToUserChannel()
      // user and workspace are known: the areas restore what they keep for them
      runSessionStartHooks()

      const sectorMeta = tenantRecord?.sector_meta
      if (sectorMeta && typeof sectorMeta === 'object') {
        try {
          storeSectorBranding(workspace.id, sectorMeta)
        } catch (error) {
          console.warn('sector_meta injection non-fatal:', describeError(error))
        }
      }

      ready.value = true
      await setMenuVisible(true)

      // A sign-out from the server side (the token dropped) ends the session once.
      stopWatch = watch(
        () => tenant.isAuthorised,
        (authorised) => {
          if (authorised || !ready.value) return
          stopWatch?.()
          stopWatch = null
          void endSession()
        },
      )
    } catch (error) {
      console.error('Failed to init tenant workspace:', sessionFailureText(error))
      failure.value = sessionFailureText(error)
    }
  }

  function dispose(): void {
    stopWatch?.()
    stopWatch = null
  }

  return { ready, failure, start, dispose }
}
