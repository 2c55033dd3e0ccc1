import { describe, expect, it } from 'vitest'
import { httpsOnly, stunOnly } from './settings'

describe('voice call settings', () => {
  it.each([
    ['https://api.openai.com/v1/realtime/calls', 'https://api.openai.com/v1/realtime/calls'],
    ['http://api.openai.com/v1/realtime/calls', ''],
    ['wss://voice.test/calls', ''],
    ['javascript:alert(1)', ''],
    ['not an address', ''],
  ])('the call address %s is kept only over https', (value, kept) => {
    expect(httpsOnly(value)).toBe(kept)
  })

  it.each([
    ['stun:stun.l.google.com:19302', ['stun:stun.l.google.com:19302']],
    [' stun:a.test:3478 , stuns:b.test ', ['stun:a.test:3478', 'stuns:b.test']],
    ['turn:relay.test:3478?transport=udp,stun:a.test', ['stun:a.test']],
    ['stun:a.test/path, https://stun.test', []],
    ['none', []],
  ])('the ICE servers %s keep only STUN', (value, kept) => {
    expect(stunOnly(value)).toEqual(kept)
  })
})
