import { describe, expect, it } from 'vitest'
import { cutAddresses } from './redact'

describe('cutAddresses', () => {
  it.each([
    ['invalid url: https://shop.test/reset?token=abc#x', 'invalid url: https://shop.test/reset?…#…'],
    ['failed at http://a.test/p?code=1 and wss://c.test/cast/1?t=zz', 'failed at http://a.test/p?… and wss://c.test/cast/1?…'],
    ['no address here', 'no address here'],
    ['https://a.test/#frag', 'https://a.test/#…'],
    ['Bearer abc.def failed', 'Bearer [redacted] failed'],
  ])('%j', (text, want) => expect(cutAddresses(text)).toBe(want))
})
