// The page's one realtime client: laravel-echo over pusher-js, started from
// the `reverb` settings of POST /api/init. Private channels are authorised by
// the workspace through the global client, with the signed-in user's token
// and no other. The client library is a script of its own, fetched while a
// session starts: the connect screen never needs it.
import { ref, readonly } from 'vue'
import type Echo from 'laravel-echo'
import type Pusher from 'pusher-js'
import { globalClient, workspaceOrigin } from '../http/globalClient'
import { describeError } from '../logging/describeError'
import { heldBefore, holdEvents, holdMark } from './heldEvents'
import { useTenantStore } from '../stores/tenant'
import { runRealtimeConnectedHooks } from './realtimeHooks'

export interface RealtimeSettings {
  key?: string | null
  host?: string | null
  port?: number | string | null
  scheme?: string | null
}

export type RealtimeClient = Echo<'reverb'>

/** pusher-js connection states: initialized, connecting, connected, unavailable, failed, disconnected. */
export type RealtimeState = 'initialized' | 'connecting' | 'connected' | 'unavailable' | 'failed' | 'disconnected'

declare global {
  interface Window {
    Pusher?: typeof Pusher
    Echo?: RealtimeClient
    initEchoRuntime?: typeof initEchoRuntime
  }
}

export const AUTH_PATH = '/broadcasting/auth'

const state = ref<RealtimeState>('disconnected')
// A later start wins over one still waiting for the library.
let starts = 0

type RealtimeLibrary = typeof import('./realtimeLibrary')
let library: RealtimeLibrary | null = null
let loading: Promise<RealtimeLibrary> | null = null

/** Fetches the client library once; `initEchoRuntime` starts a client at once after it. */
export function loadRealtimeLibrary(): Promise<RealtimeLibrary> {
  loading ??= import('./realtimeLibrary').then(
    (loaded) => {
      library = loaded
      if (typeof window !== 'undefined') window.Pusher = loaded.Pusher
      return loaded
    },
    (error: unknown) => {
      loading = null
      throw error
    },
  )
  return loading
}

/** The connection's state, for the frame's indicator. */
export const realtimeState = readonly(state)

export function realtimeClient(): RealtimeClient | null {
  return typeof window === 'undefined' ? null : (window.Echo ?? null)
}

interface ChannelLike {
  name: string
}

type AuthCallback = (error: Error | null, auth: unknown) => void

function authorizer(channel: ChannelLike) {
  return {
    authorize(socketId: string, callback: AuthCallback) {
      const token = useTenantStore().token
      const headers = token && workspaceOrigin() ? { Authorization: `Bearer ${token}` } : {}
      globalClient
        .post(AUTH_PATH, { socket_id: socketId, channel_name: channel.name }, { headers })
        .then((answer) => callback(null, answer.data))
        .catch((error: unknown) => {
          console.error('Channel auth error:', describeError(error))
          callback(error instanceof Error ? error : new Error(describeError(error)), null)
        })
    },
  }
}

/** The client options for a set of realtime settings (with the library loaded). */
export function echoOptions(settings: RealtimeSettings, Pusher: RealtimeLibrary['Pusher'] = library!.Pusher) {
  const tls = (settings.scheme || 'https') === 'https'
  const port = settings.port === undefined || settings.port === null || settings.port === '' ? null : Number(settings.port)
  return {
    broadcaster: 'reverb' as const,
    key: String(settings.key),
    wsHost: String(settings.host),
    wsPort: tls ? 443 : (port ?? 8080),
    wssPort: tls ? 443 : (port ?? 443),
    forceTLS: tls,
    enabledTransports: ['ws', 'wss'] as ('ws' | 'wss')[],
    authEndpoint: AUTH_PATH,
    authorizer,
    disableStats: true,
    // The socket id header is added once, below; laravel-echo would add an
    // interceptor to the global client for every client it makes.
    withoutInterceptors: true,
    Pusher,
  }
}

/**
 * Starts the realtime client, replacing a running one; without key and host
 * there is none. Before the library has loaded the client starts once it has,
 * and null is returned.
 */
export function initEchoRuntime(settings: RealtimeSettings | null | undefined): RealtimeClient | null {
  if (!settings?.key || !settings.host) return null
  if (!library) {
    const wanted = ++starts
    loadRealtimeLibrary().then(
      () => wanted === starts && initEchoRuntime(settings),
      (error: unknown) => console.error('Realtime client failed to load:', describeError(error)),
    )
    return null
  }
  starts += 1
  const { Echo } = library
  const running = realtimeClient()
  if (running) {
    try {
      running.disconnect()
    } catch {
      // the old connection is dropped either way
    }
  }
  // laravel-echo's option types do not know the custom authoriser's shape.
  const client = new Echo<'reverb'>(echoOptions(settings) as unknown as ConstructorParameters<typeof Echo<'reverb'>>[0])
  window.Echo = client
  const connection = client.connector.pusher.connection
  state.value = connection.state as RealtimeState
  connection.bind('state_change', ({ current }: { current: RealtimeState }) => {
    if (window.Echo === client) state.value = current
  })
  connection.bind('connected', () => {
    if (window.Echo === client) runRealtimeConnectedHooks()
  })
  // The library reconnects by itself; these states need nothing from us.
  connection.bind('error', () => {})
  connection.bind('failed', () => {})
  return client
}

export type RealtimeHandler = (payload: Record<string, unknown>) => void

/**
 * Listens to one event of a private channel. The returned function removes
 * this handler only: other listeners of the same channel keep theirs. A
 * handler that throws is logged and never breaks the client library.
 */
export function listenPrivate(channel: string, event: string, handler: RealtimeHandler): () => void {
  const client = realtimeClient()
  if (!client) return () => {}
  const safe = (payload: unknown) => {
    try {
      handler(payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : {})
    } catch (error) {
      console.error(`Realtime handler for ${event} on ${channel} failed:`, describeError(error))
    }
  }
  const subscription = client.private(channel)
  holdEvents(subscription)
  const mark = holdMark()
  let listening = true
  subscription.listen(event, safe)
  // What came before this listener, once its caller has finished setting up.
  queueMicrotask(() => {
    for (const payload of heldBefore(subscription, event, mark)) if (listening) safe(payload)
  })
  return () => {
    listening = false
    subscription.stopListening(event, safe)
  }
}

/** Leaves every channel of the client; the connection itself stays. */
export function leaveAllChannels(): void {
  realtimeClient()?.leaveAllChannels()
}

globalClient.interceptors.request.use((config) => {
  const socketId = realtimeClient()?.socketId()
  if (socketId) config.headers.set('X-Socket-ID', socketId)
  return config
})

if (typeof window !== 'undefined') window.initEchoRuntime = initEchoRuntime
