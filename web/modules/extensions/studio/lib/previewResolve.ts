// Where the studio preview finds an extension's bundle: the sandbox's own
// resolve through the proxy for a deployed extension, the latest clean upload
// for the rest, each tried after the other. An answer without a bundle
// address counts as none.
import { isAxiosError } from 'axios'
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf } from '@core/http/storeCalls'
import { errorPayload } from '@core/http/serverError'

export interface ResolvedBundle {
  bundle: string
  integrity: string | null
  version: string | null
}

type Resolver = () => Promise<unknown>

function bundleOf(answer: unknown): ResolvedBundle | null {
  const data = dataOf<{ urls?: Record<string, unknown>; manifest?: { version?: unknown } } | null>(answer)
  const bundle = data?.urls?.bundle
  if (typeof bundle !== 'string' || bundle === '') return null
  const integrity = data?.urls?.bundle_integrity
  const version = data?.manifest?.version
  return { bundle, integrity: typeof integrity === 'string' ? integrity : null, version: typeof version === 'string' ? version : null }
}

async function attempt(name: string, run: Resolver): Promise<ResolvedBundle | null> {
  try {
    return bundleOf((await run()) as unknown)
  } catch (error) {
    const status = isAxiosError(error) ? error.response?.status : undefined
    const payload = errorPayload(error)
    if (name === 'sandbox') console.warn('installed-extensions/resolve unavailable', status ?? 'no answer')
    else console.warn('preview-resolve failed', status ?? 'no answer', payload?.code ?? '', payload?.message ?? '')
    return null
  }
}

export async function resolvePreview(id: number, slug: string, deployed: boolean): Promise<ResolvedBundle | null> {
  const sandbox: Resolver = async () => (await api.get(apiPath`/developer/proxy/installed-extensions/${slug}/resolve`)).data
  const preview: Resolver = async () => (await api.get(apiPath`/developer/extensions/${id}/preview-resolve`)).data
  const order: [string, Resolver][] = deployed
    ? [
        ['sandbox', sandbox],
        ['preview', preview],
      ]
    : [
        ['preview', preview],
        ['sandbox', sandbox],
      ]
  for (const [name, run] of order) {
    const found = await attempt(name, run)
    if (found) return found
  }
  return null
}
