// Subresource-integrity values over fetched bytes: the one check every
// vouched script goes through. A value is a list of digests separated by
// blanks; the strongest algorithm present decides, and any digest of that
// algorithm may match. A value with no digest we support never matches.

const ALGORITHMS = { sha256: 'SHA-256', sha384: 'SHA-384', sha512: 'SHA-512' } as const
type Algorithm = keyof typeof ALGORITHMS
const STRENGTH: Algorithm[] = ['sha512', 'sha384', 'sha256']

const DIGEST = /^(sha256|sha384|sha512)-([A-Za-z0-9+/]+={0,2})(\?.*)?$/

/** The digests of the strongest supported algorithm in an SRI value, or null when it has none. */
export function parseIntegrity(value: unknown): { algorithm: Algorithm; digests: string[] } | null {
  if (typeof value !== 'string') return null
  const found = new Map<Algorithm, string[]>()
  for (const token of value.trim().split(/\s+/)) {
    const match = DIGEST.exec(token)
    if (!match) continue
    const algorithm = match[1] as Algorithm
    found.set(algorithm, [...(found.get(algorithm) ?? []), match[2]])
  }
  const strongest = STRENGTH.find((a) => found.has(a))
  return strongest ? { algorithm: strongest, digests: found.get(strongest)! } : null
}

function base64(bytes: ArrayBuffer): string {
  let text = ''
  for (const byte of new Uint8Array(bytes)) text += String.fromCharCode(byte)
  return btoa(text)
}

/** Whether the bytes match an SRI value. */
export async function matchesIntegrity(bytes: ArrayBuffer, integrity: unknown): Promise<boolean> {
  const parsed = parseIntegrity(integrity)
  if (!parsed) return false
  const digest = base64(await crypto.subtle.digest(ALGORITHMS[parsed.algorithm], bytes))
  return parsed.digests.includes(digest)
}
