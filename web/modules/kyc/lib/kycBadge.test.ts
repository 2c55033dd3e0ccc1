import { describe, expect, it } from 'vitest'
import { kycBadgeState } from './kycBadge'

describe('the badge of a check', () => {
  it.each([
    ['verified', 'verified'],
    ['pending', 'pending'],
    ['processing', 'pending'],
    ['failed', 'unverified'],
    ['expired', 'unverified'],
    ['review', null],
    ['', null],
    [{ verified: true }, 'verified'],
    [{ verified: false, reason: 'selfie' }, 'pending'],
    [{}, 'pending'],
    [null, null],
    [undefined, null],
    [['verified'], null],
  ])('%j shows %s', (status, state) => {
    expect(kycBadgeState(status)).toBe(state)
  })
})
