import { afterEach, describe, expect, it } from 'vitest'
import {
  acceptSignInAnswer,
  beginPendingSignIn,
  clearPendingSignIn,
  PENDING_SIGN_IN_TTL_MS,
  pendingSignInDomain,
  setPendingSignInClock,
} from './pendingSignIn'

let now = 1_000_000
setPendingSignInClock(() => now)

afterEach(() => clearPendingSignIn())

describe('pending sign-in', () => {
  it('accepts the answer for the started domain once, in any case', () => {
    beginPendingSignIn('Acme.Test')
    expect(pendingSignInDomain()).toBe('acme.test')
    expect(acceptSignInAnswer('ACME.test')).toBe(true)
    expect(acceptSignInAnswer('acme.test')).toBe(false)
    expect(pendingSignInDomain()).toBeNull()
  })

  it('refuses an answer for another domain and keeps waiting for its own', () => {
    beginPendingSignIn('acme.test')
    expect(acceptSignInAnswer('evil.test')).toBe(false)
    expect(acceptSignInAnswer('acme.test')).toBe(true)
  })

  it('refuses everything when no sign-in was started or it was cleared', () => {
    expect(acceptSignInAnswer('acme.test')).toBe(false)
    beginPendingSignIn('acme.test')
    clearPendingSignIn()
    expect(acceptSignInAnswer('acme.test')).toBe(false)
  })

  it('expires once the time limit has passed', () => {
    beginPendingSignIn('acme.test')
    now += PENDING_SIGN_IN_TTL_MS
    expect(pendingSignInDomain()).toBe('acme.test')
    now += 1
    expect(acceptSignInAnswer('acme.test')).toBe(false)
  })

  it('follows only the latest started sign-in', () => {
    beginPendingSignIn('acme.test')
    beginPendingSignIn('globex.test')
    expect(acceptSignInAnswer('acme.test')).toBe(false)
    expect(acceptSignInAnswer('globex.test')).toBe(true)
  })
})
