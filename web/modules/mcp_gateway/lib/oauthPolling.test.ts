import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { OAUTH_LIMIT_MS, OAUTH_POLL_MS, pollUntilConnected } from './oauthPolling'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('waiting for an OAuth sign-in', () => {
  it('asks every 2 s and stops once connected', async () => {
    let connected = false
    const check = vi.fn(async () => connected)
    const done = vi.fn()
    pollUntilConnected(check, done)
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS * 3)
    expect(check).toHaveBeenCalledTimes(3)
    connected = true
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS)
    expect(done).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS * 5)
    expect(check).toHaveBeenCalledTimes(4)
  })

  it('gives up after 5 minutes, and a failed look is tried again', async () => {
    const check = vi.fn(async () => {
      if (check.mock.calls.length === 1) throw new Error('offline')
      return false
    })
    const done = vi.fn()
    pollUntilConnected(check, done)
    await vi.advanceTimersByTimeAsync(OAUTH_LIMIT_MS + OAUTH_POLL_MS * 5)
    expect(check.mock.calls.length).toBe(OAUTH_LIMIT_MS / OAUTH_POLL_MS - 1)
    expect(done).not.toHaveBeenCalled()
  })

  it('asks no more once stopped, as when the editor closes', async () => {
    const check = vi.fn(async () => false)
    const poll = pollUntilConnected(check, () => {})
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS)
    poll.stop()
    await vi.advanceTimersByTimeAsync(OAUTH_POLL_MS * 10)
    expect(check).toHaveBeenCalledTimes(1)
  })
})
