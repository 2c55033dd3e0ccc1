import { describe, expect, it } from 'vitest'
import { fileAddress, previewSource, textHash } from './preview'

describe('build file values', () => {
  it.each([
    ['index.js', 'https://cdn.test/ext/index.js', 'https://cdn.test/ext/index.js'],
    ['lang/en-US.json', '  https://cdn.test/en.json\n', 'https://cdn.test/en.json'],
    ['index.js', 'http://cdn.test/index.js', null],
    ['index.js', 'javascript:alert(1)', null],
    ['index.js', 'https://a.test/x\nhttps://b.test/y', null],
    ['index.js', 'window.AppExtension = {}', null],
    ['links.url', 'https://example.test/', null],
    ['README.md', 'https://example.test/', null],
    ['notes.txt', 'https://example.test/', null],
  ])('%s holding %j is an address: %j', (path, value, address) => {
    expect(fileAddress(path, value)).toBe(address)
  })
})

describe('the preview source', () => {
  it('hashes as a signed 32-bit h × 31 + unit', () => {
    expect(textHash('')).toBe(0)
    expect(textHash('a')).toBe(97)
    expect(textHash('ab')).toBe(97 * 31 + 98)
    // Wraps instead of growing: the same as Java's String.hashCode.
    expect(textHash('polygenelubricants')).toBe(-2147483648)
  })

  it('takes index.js at any depth and the en-US texts, ignoring unreadable texts', async () => {
    const source = await previewSource({
      'src/index.js': 'window.AppExtension = {}',
      'lang/en-US.json': '{"a.b": "A", "n": 1}',
      'lang/de-DE.json': '{"a.b": "B"}',
    })
    expect(source).toEqual({ text: 'window.AppExtension = {}', hash: textHash('window.AppExtension = {}'), texts: { 'a.b': 'A' } })
    expect((await previewSource({ 'index.js': 'x', 'lang/x/en-US.json': 'not json' }))?.texts).toEqual({})
    expect(await previewSource({ 'index.jsx': 'x' })).toBeNull()
  })
})
