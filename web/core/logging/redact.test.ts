import { describe, expect, it } from 'vitest'
import { cutAddresses, redactUrl } from './redact'

describe('cutAddresses', () => {
  it.each([
    ['invalid url: https://shop.test/reset?token=abc#x', 'invalid url: https://shop.test/reset?…#…'],
    ['failed at http://a.test/p?code=1 and wss://c.test/cast/1?t=zz', 'failed at http://a.test/p?… and wss://c.test/cast/1?…'],
    ['no address here', 'no address here'],
    ['https://a.test/#frag', 'https://a.test/#…'],
    ['Bearer abc.def failed', 'Bearer [redacted] failed'],
  ])('%j', (text, want) => expect(cutAddresses(text)).toBe(want))
})

describe('redactUrl', () => {
  it.each([
    ['/signing/AbC_123-xyz', '/signing/…'],
    ['/signing/AbC_123/pdf', '/signing/…/pdf'],
    ['POST /api/signing/tok/decline → 500: failed', 'POST /api/signing/…/decline → 500: failed'],
    ['/signatures/env-1/send', '/signatures/env-1/send'],
    ['/x?token=secret&y=1', '/x?token=[redacted]&y=1'],
  ])('%j', (text, want) => expect(redactUrl(text)).toBe(want))
})
