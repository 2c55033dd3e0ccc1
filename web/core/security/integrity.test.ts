import { describe, expect, it } from 'vitest'
import { matchesIntegrity, parseIntegrity } from './integrity'
// @ts-expect-error the simulator is plain JavaScript
import { HELLO } from '../../../simulator/src/fixtures/extensions.mjs'

// The workspace's known bundle; its digests were computed with openssl over exactly these bytes.
const SHA384 = 'sha384-HVaxtroDLHrw9yMdo1kPpGT9eheiZkeS6gxjSURWQokpCfZiV3Wfw1efic91p6et'
const SHA256 = 'sha256-CbSHQu5rNhuk4zZXrrEjI4cZPiW1BX35+gvOaFxQBTE='
const WRONG384 = 'sha384-' + 'A'.repeat(64)
const bytes = new TextEncoder().encode(HELLO).buffer as ArrayBuffer

describe('SRI values', () => {
  it('has the bytes the digests were made over', () => expect(bytes.byteLength).toBe(478))

  it.each([
    [SHA384, true],
    [SHA256, true],
    [`${SHA384}?ct=text/javascript`, true],
    [`  ${SHA256}\t${SHA384}  `, true],
    // Any digest of the strongest algorithm may match.
    [`${WRONG384} ${SHA384}`, true],
    // The strongest algorithm decides: a matching sha256 does not rescue a wrong sha384.
    [`${SHA256} ${WRONG384}`, false],
    [`md5-abc ${SHA256}`, true],
    ['md5-abc', false],
    ['sha384-', false],
    ['sha384-not base64!', false],
    ['SHA384-HVaxtroDLHrw9yMdo1kPpGT9eheiZkeS6gxjSURWQokpCfZiV3Wfw1efic91p6et', false],
    ['', false],
    [null, false],
    [42, false],
  ])('%j matches: %s', async (value, matches) => {
    expect(await matchesIntegrity(bytes, value)).toBe(matches)
  })

  it('reads the strongest algorithm and ignores unknown ones', () => {
    expect(parseIntegrity(`sha256-a= sha512-b sha384-c md5-d`)).toEqual({ algorithm: 'sha512', digests: ['b'] })
    expect(parseIntegrity('sha1-abc md5-d')).toBeNull()
  })
})
