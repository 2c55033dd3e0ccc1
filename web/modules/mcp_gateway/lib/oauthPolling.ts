// Waits for an OAuth sign-in that happens outside the page: asks the server
// every 2 s whether the server record holds a token now, for 5 minutes at most.
export const OAUTH_POLL_MS = 2000
export const OAUTH_LIMIT_MS = 5 * 60 * 1000

export interface OAuthPoll {
  stop(): void
}

export function pollUntilConnected(check: () => Promise<boolean>, onConnected: () => void): OAuthPoll {
  let stopped = false
  let busy = false
  const started = Date.now()
  const stop = () => {
    stopped = true
    clearInterval(timer)
  }
  const timer = setInterval(async () => {
    if (stopped || busy) return
    if (Date.now() - started >= OAUTH_LIMIT_MS) return stop()
    busy = true
    try {
      if ((await check()) && !stopped) {
        stop()
        onConnected()
      }
    } catch {
      // a failed look is tried again at the next tick
    } finally {
      busy = false
    }
  }, OAUTH_POLL_MS)
  return { stop }
}
