// Fetches an extension's bundle as bytes and hands back its text only once the
// digest check has passed; only verified text is ever kept.
import { api } from '@core/http/api'
import { workspaceOrigin } from '@core/http/globalClient'
import { matchesIntegrity, parseIntegrity } from '@core/security/integrity'
import { classifyAddress } from './bundleAddress'
import type { FrameMode } from './frameHost'

export class BundleUnavailable extends Error {
  constructor(reason: string) {
    super(`Extension bundle not available: ${reason}`)
    this.name = 'BundleUnavailable'
  }
}

const origin = () => workspaceOrigin() ?? location.origin

function asArrayBuffer(data: unknown): ArrayBuffer | null {
  if (data instanceof ArrayBuffer) return data
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice().buffer
  return null
}

/** A side file or bundle address as bytes: the workspace through `api`, other https hosts without credentials. */
export async function fetchAddressBytes(address: unknown): Promise<ArrayBuffer> {
  const where = classifyAddress(address, origin())
  if (where.kind === 'refused') throw new BundleUnavailable(where.reason)
  if (where.kind === 'api') {
    const answer = await api.get<ArrayBuffer>(where.path, { responseType: 'arraybuffer' })
    const bytes = asArrayBuffer(answer.data)
    if (!bytes) throw new BundleUnavailable('no bytes')
    return bytes
  }
  const answer = await fetch(where.url, { credentials: 'omit', cache: 'no-store', referrerPolicy: 'no-referrer' })
  if (!answer.ok) throw new Error(`Failed to fetch: ${answer.status}`)
  return answer.arrayBuffer()
}

export interface VerifiedBundle {
  integrity: string | null
  text: string
}

/**
 * The bundle's text, checked against its digest. Installed extensions run only
 * with a valid digest; the studio and the preview may run without one, but a
 * digest that is given must match.
 */
export async function fetchVerifiedBundle(address: unknown, integrity: unknown, mode: FrameMode): Promise<VerifiedBundle> {
  const given = typeof integrity === 'string' && integrity.trim() !== ''
  if (mode === 'installed' && !parseIntegrity(integrity)) throw new BundleUnavailable('no valid digest')
  const bytes = await fetchAddressBytes(address)
  if (given && !(await matchesIntegrity(bytes, integrity))) throw new BundleUnavailable('digest mismatch')
  return { integrity: given ? (integrity as string) : null, text: new TextDecoder().decode(bytes) }
}
