// Passkey registration: the server's creation options decoded from base64url,
// the platform's credential, and the answer encoded back. Only a page served
// over http(s) can register: the desktop window's own scheme is never the
// workspace's address, which the relying party needs.
import { ref } from 'vue'
import { api } from '@core/http/api'
import { fromBase64url, serverMessage, toBase64url } from './securityRules'

export interface PasskeyTexts {
  canceled: string
  securityError: string
  failed: string
}

export interface Registration {
  id: string
  rawId: string
  type: string
  response: { clientDataJSON: string; attestationObject: string }
}

type JsonOptions = Record<string, unknown> & {
  challenge: string
  user: Record<string, unknown> & { id: string }
  excludeCredentials?: Array<Record<string, unknown> & { id: string }>
}

/** The options with their byte fields as bytes. */
export function creationOptions(json: JsonOptions): PublicKeyCredentialCreationOptions {
  return {
    ...json,
    challenge: fromBase64url(json.challenge),
    user: { ...json.user, id: fromBase64url(json.user.id) },
    excludeCredentials: (json.excludeCredentials ?? []).map((c) => ({ ...c, id: fromBase64url(c.id) })),
  } as unknown as PublicKeyCredentialCreationOptions
}

/** The credential as the server takes it. */
export function registrationOf(credential: PublicKeyCredential): Registration {
  const response = credential.response as AuthenticatorAttestationResponse
  return {
    id: credential.id,
    rawId: toBase64url(credential.rawId),
    type: credential.type,
    response: { clientDataJSON: toBase64url(response.clientDataJSON), attestationObject: toBase64url(response.attestationObject) },
  }
}

export const passkeysCanRegister = (): boolean =>
  typeof window !== 'undefined' && /^https?:$/.test(window.location.protocol) && window.isSecureContext && 'PublicKeyCredential' in window

export function usePasskeyRegistration(texts: () => PasskeyTexts) {
  const busy = ref(false)
  const error = ref<string | null>(null)

  function failed(failure: unknown): null {
    const name = (failure as { name?: unknown } | null)?.name
    if (name === 'NotAllowedError') error.value = texts().canceled
    else if (name === 'SecurityError') error.value = texts().securityError
    else error.value = serverMessage(failure) ?? texts().failed
    return null
  }

  /** Asks the platform for a new credential; null (with the error set) when it fails. */
  async function create(): Promise<Registration | null> {
    if (busy.value) return null
    busy.value = true
    error.value = null
    try {
      const options = await api.get('/passkeys/register/options')
      const credential = (await navigator.credentials.create({ publicKey: creationOptions(options.data) })) as PublicKeyCredential | null
      if (!credential) throw Object.assign(new Error('no credential'), { name: 'NotAllowedError' })
      return registrationOf(credential)
    } catch (failure) {
      return failed(failure)
    } finally {
      busy.value = false
    }
  }

  /** Sends the credential with its name (a blank name is left out); false on a refusal. */
  async function register(registration: Registration, name: string): Promise<boolean> {
    busy.value = true
    error.value = null
    try {
      const trimmed = name.trim()
      await api.post('/passkeys/register', { ...registration, ...(trimmed ? { name: trimmed } : {}) })
      return true
    } catch (failure) {
      failed(failure)
      return false
    } finally {
      busy.value = false
    }
  }

  return { busy, error, create, register }
}
