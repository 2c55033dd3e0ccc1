// The authenticator set-up: prepare, show the QR code and the key, check the
// first code, and hold the recovery codes that come back. The key and the
// codes live only here and are dropped when the set-up closes.
import { ref } from 'vue'
import QRCode from 'qrcode'
import { api } from '@core/http/api'
import { logApiError } from '@core/logging/logApiError'
import { codesOf, otpauthUri, qrImageSource, serverMessage } from './securityRules'

export interface TotpTexts {
  codeRequired: string
  invalidCode: string
}

export function useTotpSetup(account: () => string, texts: () => TotpTexts) {
  const open = ref(false)
  const preparing = ref(false)
  const step = ref<1 | 2 | 3>(1)
  const qrSrc = ref<string | null>(null)
  const secret = ref('')
  const code = ref('')
  const error = ref<string | null>(null)
  const confirming = ref(false)
  const codes = ref<string[]>([])

  function reset(): void {
    step.value = 1
    qrSrc.value = null
    secret.value = ''
    code.value = ''
    error.value = null
    codes.value = []
  }

  /** Opens the set-up; false when prepare fails (the set-up closes again). */
  async function start(): Promise<boolean> {
    reset()
    open.value = true
    preparing.value = true
    try {
      const answer = await api.post('/user/security/totp/prepare')
      const key = typeof answer.data?.secret === 'string' ? answer.data.secret : ''
      secret.value = key
      // Markup the page may not show as an image is replaced by a code drawn here.
      qrSrc.value = qrImageSource(answer.data?.qr_code) ?? (key ? await QRCode.toDataURL(otpauthUri(key, account()), { margin: 1 }) : null)
      return true
    } catch (failure) {
      logApiError('Failed to prepare TOTP setup:', failure)
      close()
      return false
    } finally {
      preparing.value = false
    }
  }

  /** Checks the code; true when the authenticator is on and the codes are shown. */
  async function confirm(): Promise<boolean> {
    const typed = code.value.trim()
    error.value = null
    if (typed.length !== 6) {
      error.value = texts().codeRequired
      return false
    }
    if (confirming.value) return false
    confirming.value = true
    try {
      const answer = await api.post('/user/security/totp/confirm', { code: typed })
      codes.value = codesOf(answer.data)
      secret.value = ''
      step.value = 3
      return true
    } catch (failure) {
      error.value = serverMessage(failure) ?? texts().invalidCode
      return false
    } finally {
      confirming.value = false
    }
  }

  function close(): void {
    open.value = false
    reset()
  }

  return { open, preparing, step, qrSrc, secret, code, error, confirming, codes, start, confirm, close }
}
