import { describe, expect, it } from 'vitest'
import { canvasPixels, normaliseAddress, remember, screenshotAddress, suggestionsFor, withoutScheme } from './address'

describe('address normalisation', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['https://shop.test/a', 'https://shop.test/a'],
    ['HTTP://Shop.test', 'HTTP://Shop.test'],
    ['  shop.test/p?q=1  ', 'https://shop.test/p?q=1'],
    ['wikipedia', 'https://wikipedia.com'],
    ['my-shop2', 'https://my-shop2.com'],
    ['best shoes 2026', 'https://best shoes 2026'],
    ['a.b c', 'https://a.b c'],
    ['ftp://x.test', 'https://ftp://x.test'],
    ['localhost:8080', 'https://localhost:8080'],
  ])('%j opens %j', (text, expected) => {
    expect(normaliseAddress(text)).toBe(expected)
  })

  it('shows addresses without their scheme', () => {
    expect(withoutScheme('https://shop.test/a')).toBe('shop.test/a')
    expect(withoutScheme('HTTP://x.test')).toBe('x.test')
    expect(withoutScheme('shop.test')).toBe('shop.test')
  })
})

describe('history and suggestions', () => {
  it('keeps an address once, moved to the front, and at most 50', () => {
    let history: string[] = []
    for (const address of ['https://a.test', 'https://b.test', 'https://a.test']) history = remember(history, address)
    expect(history).toEqual(['https://a.test', 'https://b.test'])
    for (let i = 0; i < 60; i += 1) history = remember(history, `https://p${i}.test`)
    expect(history).toHaveLength(50)
    expect(history[0]).toBe('https://p59.test')
    expect(new Set(history).size).toBe(50)
  })

  it.each([
    ['', []],
    [
      'SHOP',
      [
        'https://shop.test/1',
        'https://shop.test/2',
        'https://shop.test/3',
        'https://shop.test/4',
        'https://shop.test/5',
        'https://shop.test/6',
      ],
    ],
    ['blog', ['https://blog.test']],
    ['nothing', []],
  ])('suggests for %j', (text, expected) => {
    const history = ['https://blog.test', ...Array.from({ length: 8 }, (_, i) => `https://shop.test/${i + 1}`)]
    expect(suggestionsFor(history, text)).toEqual(expected)
  })
})

describe('pictures and pointers', () => {
  it.each([
    ['jpeg', 'data:image/jpeg;base64,QUJD'],
    ['PNG', 'data:image/png;base64,QUJD'],
    ['webp', 'data:image/webp;base64,QUJD'],
    ['svg+xml', 'data:image/jpeg;base64,QUJD'],
    ['png;x=1', 'data:image/jpeg;base64,QUJD'],
    [undefined, 'data:image/jpeg;base64,QUJD'],
  ])('a screenshot in format %j', (format, expected) => {
    expect(screenshotAddress('QUJD', format)).toBe(expected)
  })

  it('scales a click to canvas pixels', () => {
    const canvas = { width: 1280, height: 720 }
    expect(canvasPixels(canvas, { left: 100, top: 50, width: 640, height: 360 }, { x: 420, y: 230 })).toEqual({ x: 640, y: 360 })
    expect(canvasPixels(canvas, { left: 0, top: 0, width: 1280, height: 720 }, { x: 10.4, y: 10.6 })).toEqual({ x: 10, y: 11 })
  })
})
