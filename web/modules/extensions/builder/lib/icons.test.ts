import { describe, expect, it } from 'vitest'
import { crc32, deflateSync } from 'node:zlib'
import { iconProblem, replacementProblem, shownIcon } from './icons'

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4)
  length.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([length, body, crc])
}

/** A real grey PNG of that size, padded with a text chunk to `bytes` when asked. */
function png(width: number, height: number, bytes = 0): File {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header.set([8, 0, 0, 0, 0], 8) // 8-bit greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80)
  for (let y = 0; y < height; y++) rows[y * (width + 1)] = 0
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows))]
  const soFar = parts.reduce((n, p) => n + p.length, 0) + 12
  if (bytes > soFar + 12) parts.push(chunk('tEXt', Buffer.alloc(bytes - soFar - 12, 0x61)))
  parts.push(chunk('IEND', Buffer.alloc(0)))
  return new File([Buffer.concat(parts)], 'icon.png', { type: 'image/png' })
}

const svg = (bytes: number) =>
  new File(['<svg xmlns="http://www.w3.org/2000/svg">', ' '.repeat(bytes - 47), '</svg>'], 'icon.svg', { type: 'image/svg+xml' })

describe('an uploaded icon', () => {
  it.each([
    ['a 600 × 600 PNG, too large a side', () => png(600, 600), 'icon_side'],
    ['a 100 × 100 PNG, too small a side', () => png(100, 100), 'icon_side'],
    ['a 200 × 100 PNG, not square', () => png(200, 100), 'icon_square'],
    ['a 300 KB SVG', () => svg(300 * 1024), 'icon_size'],
    ['a square PNG over 256 KB', () => png(256, 256, 257 * 1024), 'icon_size'],
    ['a JPEG', () => new File([new Uint8Array([0xff, 0xd8, 0xff])], 'icon.jpg', { type: 'image/jpeg' }), 'icon_type'],
    ['a text file named as a PNG', () => new File(['not a picture at all, only words'], 'icon.png', { type: 'image/png' }), 'icon_type'],
  ])('%s is refused', async (_case, file, problem) => {
    expect(await iconProblem(file())).toBe(problem)
  })

  it.each([
    ['a 256 × 256 PNG under 256 KB', () => png(256, 256)],
    ['a 128 × 128 PNG', () => png(128, 128)],
    ['a 512 × 512 PNG', () => png(512, 512)],
    ['a small SVG', () => svg(2048)],
    ['a PNG without a type, by its name', () => new File([png(300, 300)], 'logo.PNG')],
  ])('%s is accepted', async (_case, file) => {
    expect(await iconProblem(file())).toBeNull()
  })
})

describe("a file replacing a build's icon", () => {
  const file = (name: string, type: string, bytes = 1024) => new File([new Uint8Array(bytes)], name, { type })
  it.each([
    ['a PNG', file('a.png', 'image/png'), null],
    ['a JPEG', file('a.jpg', 'image/jpeg'), null],
    ['a WebP', file('a.webp', 'image/webp'), null],
    ['a WebP without a type, by its name', file('a.WEBP', ''), null],
    ['a file of exactly 256 KB', file('a.png', 'image/png', 256 * 1024), null],
    ['an SVG', file('a.svg', 'image/svg+xml'), 'type'],
    ['a GIF named as a PNG', file('a.png', 'image/gif'), 'type'],
    ['a file without type or known ending', file('icon', ''), 'type'],
    ['a PNG one byte over 256 KB', file('a.png', 'image/png', 256 * 1024 + 1), 'size'],
  ])('%s: %s', (_case, chosen, problem) => {
    expect(replacementProblem(chosen)).toBe(problem)
  })
})

describe('which icon addresses show', () => {
  it.each([
    ['https://cdn.sim.test/icon.png', true],
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/webp;base64,UklGRg==', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
    ['data:image/jpeg;base64,/9j/4A==', false],
    ['data:image/png;base64,iVBO"><script>', false],
    ['http://cdn.sim.test/icon.png', false],
    ['javascript:alert(1)', false],
    ['/storage/icon.png', false],
    [null, false],
  ])('%s: %s', (value, shown) => {
    expect(shownIcon(value)).toBe(shown ? value : null)
  })
})
