// Logos of the developer's extensions. An image element cannot carry the
// bearer, so the bytes come through `api` and are shown from a blob address,
// revoked whenever the logo changes or its user goes away. Whether a logo
// exists is probed once per id and kept for 30 minutes.
import { onScopeDispose, ref, toValue, watch, type MaybeRefOrGetter, type Ref } from 'vue'
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { logApiError } from '@core/logging/logApiError'
import { onSessionEnd } from '@core/session/lifecycle'
import { useDeveloperExtensionStore } from './developerExtension'

export const LOGO_TTL_MS = 30 * 60_000

interface Entry {
  url: string | null
  expiresAt: number
}

const cache = new Map<string, Entry>()
const probes = new Map<string, Promise<string | null>>()

const logoPath = (id: string) => `/developer/extensions/${id}/logo-bytes`

/** The logo's path under `api`, or null for "no logo" and for an id that is not all digits. */
export function probeExtensionLogo(id: unknown): Promise<string | null> {
  const key = typeof id === 'number' ? String(id) : typeof id === 'string' ? id : ''
  if (!/^\d+$/.test(key)) return Promise.resolve(null)
  const cached = cache.get(key)
  if (cached && cached.expiresAt > Date.now()) return Promise.resolve(cached.url)
  const running = probes.get(key)
  if (running) return running
  const probe = api
    .head(logoPath(key))
    .then(() => {
      cache.set(key, { url: logoPath(key), expiresAt: Date.now() + LOGO_TTL_MS })
      return logoPath(key)
    })
    .catch((error) => {
      if (isAxiosError(error) && error.response?.status === 404) cache.set(key, { url: null, expiresAt: Date.now() + LOGO_TTL_MS })
      else logApiError('Failed to probe an extension logo:', error, 'warn')
      return null
    })
    .finally(() => probes.delete(key))
  probes.set(key, probe)
  return probe
}

export function invalidateExtensionLogo(id?: number | string | null): void {
  if (id === undefined || id === null) cache.clear()
  else cache.delete(String(id))
}

function stampOf(id: string): string | null {
  const ext = useDeveloperExtensionStore().extensions.find((e) => String(e.id) === id)
  if (!ext) return null
  const manifestStamp = (ext.manifest as { logo_uploaded_at?: unknown } | null | undefined)?.logo_uploaded_at
  const stamp = ext.logo_uploaded_at ?? (typeof manifestStamp === 'string' ? manifestStamp : null) ?? ext.updated_at
  return stamp ?? null
}

/** {url}: a blob address of the extension's logo, or null while there is none. */
export function useExtensionLogo(source: MaybeRefOrGetter<number | string | null | undefined>): { url: Ref<string | null> } {
  const url = ref<string | null>(null)
  let run = 0
  const release = () => {
    if (url.value) URL.revokeObjectURL(url.value)
    url.value = null
  }
  watch(
    () => {
      const id = toValue(source)
      const key = id === null || id === undefined ? '' : String(id)
      return [key, key ? stampOf(key) : null] as const
    },
    async ([key, stamp]) => {
      const mine = ++run
      release()
      const path = await probeExtensionLogo(key)
      if (!path || mine !== run) return
      try {
        const answer = await api.get<Blob>(path, { params: stamp ? { v: stamp } : undefined, responseType: 'blob' })
        if (mine !== run) return
        url.value = URL.createObjectURL(answer.data)
      } catch (error) {
        logApiError('Failed to load an extension logo:', error, 'warn')
      }
    },
    { immediate: true },
  )
  onScopeDispose(() => {
    run++
    release()
  })
  return { url }
}

// Whether a logo exists was asked with the last user's bearer.
onSessionEnd('extensionLogo', () => invalidateExtensionLogo())
