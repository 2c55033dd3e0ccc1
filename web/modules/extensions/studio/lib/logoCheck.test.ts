import { describe, expect, it } from 'vitest'
import { checkLogo, MAX_LOGO_BYTES, savedColour } from './logoCheck'

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]
const WEBP = [0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x57, 0x45, 0x42, 0x50]
const file = (name: string, type: string, head: number[], size = 64) => {
  const bytes = new Uint8Array(Math.max(size, head.length))
  bytes.set(head)
  return new File([bytes], name, { type })
}

describe('the logo check', () => {
  it.each([
    ['a PNG', file('a.png', 'image/png', PNG), 'ok'],
    ['a JPEG', file('a.jpg', 'image/jpeg', [0xff, 0xd8, 0xff, 0xe0]), 'ok'],
    ['a WebP', file('a.webp', 'image/webp', WEBP), 'ok'],
    ['a bundle by name', file('build.zip', '', [0x50, 0x4b, 3, 4]), 'bundle'],
    ['a bundle by type', file('build', 'application/zip', [0x50, 0x4b, 3, 4]), 'bundle'],
    ['an SVG', file('a.svg', 'image/svg+xml', [0x3c, 0x73, 0x76, 0x67]), 'type'],
    ['a PNG type over other bytes', file('a.png', 'image/png', [0x3c, 0x73, 0x76, 0x67]), 'type'],
    ['a PNG over 500 KB', file('a.png', 'image/png', PNG, MAX_LOGO_BYTES + 1), 'size'],
    ['a PNG of exactly 500 KB', file('a.png', 'image/png', PNG, MAX_LOGO_BYTES), 'ok'],
  ])('%s', async (_, logo, verdict) => {
    expect(await checkLogo(logo)).toBe(verdict)
  })
})

describe('the saved colour', () => {
  it.each([
    ['#ABC', '#abc'],
    [' #7F5AF0 ', '#7f5af0'],
    ['red', null],
    ['#ABCD', null],
    ['#12345G', null],
    ['rgb(1,2,3)', null],
  ])('%s', (typed, saved) => {
    expect(savedColour(typed)).toBe(saved)
  })
})
