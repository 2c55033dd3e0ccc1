// Keeps a voice device's access token fresh: a new token before the old one
// expires, and one retry on an access-token error before giving the device up.

/** The part of a voice device this helper uses. */
export interface TokenDevice {
  on(event: 'tokenWillExpire', handler: () => void): unknown
  on(event: 'error', handler: (error: unknown) => void): unknown
  updateToken(token: string): void
  destroy(): void
}

export interface TokenRefreshOptions {
  refreshToken: () => Promise<string | null | undefined>
  onDead: () => void
}

/** Twilio's codes for a missing, invalid or expired access token. */
export const TOKEN_ERROR_CODES = new Set([20101, 20103, 20104, 31204, 31205])

export function errorCode(error: unknown): number | null {
  const e = error as { code?: unknown; twilioError?: { code?: unknown } } | null
  const code = e?.code ?? e?.twilioError?.code
  return typeof code === 'number' ? code : null
}

export function attachDeviceTokenRefresh(device: TokenDevice, { refreshToken, onDead }: TokenRefreshOptions): void {
  let refreshing = false
  let retried = false
  let dead = false

  async function refresh(): Promise<boolean> {
    if (refreshing) return false
    refreshing = true
    try {
      const token = await refreshToken()
      if (typeof token !== 'string' || token === '') return false
      device.updateToken(token)
      return true
    } catch {
      return false
    } finally {
      refreshing = false
    }
  }

  function giveUp(): void {
    if (dead) return
    dead = true
    try {
      device.destroy()
    } catch {
      // already gone
    }
    onDead()
  }

  device.on('tokenWillExpire', () => {
    void refresh()
  })

  device.on('error', (error: unknown) => {
    const code = errorCode(error)
    if (code === null || !TOKEN_ERROR_CODES.has(code) || dead) return
    if (retried) return giveUp()
    retried = true
    void refresh().then((ok) => {
      if (!ok) giveUp()
    })
  })
}
