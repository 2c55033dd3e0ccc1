import { describe, expect, it } from 'vitest'
import { castAddress, keyMessage } from './screencastSource'

describe('castAddress', () => {
  it.each([
    ['wss://127.0.0.1:8443/cast/ab/101?t=x', 'wss://127.0.0.1:8443/cast/ab/101?t=x'],
    ['ws://127.0.0.1:8443/cast/ab/101', null],
    ['https://127.0.0.1/cast', null],
    ['javascript:alert(1)', null],
    ['wss//broken', null],
    [null, null],
  ])('%j → %j', (url, want) => expect(castAddress(url)).toBe(want))
})

describe('keyMessage', () => {
  it.each([
    [
      { key: 'a', code: 'KeyA', keyCode: 65 },
      { type: 'text', text: 'a' },
    ],
    [
      { key: 'é', code: 'KeyE', keyCode: 69 },
      { type: 'text', text: 'é' },
    ],
    [
      { key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
      { type: 'key', key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
    ],
    [
      { key: 'Enter', code: 'Enter', keyCode: 13 },
      { type: 'key', key: 'Enter', code: 'Enter', keyCode: 13 },
    ],
  ])('%j', (event, want) => expect(keyMessage(event)).toEqual(want))
})
