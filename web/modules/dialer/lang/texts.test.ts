// The dialer's texts: every language it ships has each en-US text, no other,
// with the same placeholders.
import { describe, expect, it } from 'vitest'

const files = import.meta.glob<Record<string, unknown>>('./*.json', { eager: true, import: 'default' })

function texts(tree: Record<string, unknown>, prefix = ''): Map<string, unknown> {
  const out = new Map<string, unknown>()
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key
    if (value && typeof value === 'object' && !Array.isArray(value))
      for (const [k, v] of texts(value as Record<string, unknown>, path)) out.set(k, v)
    else out.set(path, value)
  }
  return out
}

const placeholders = (text: unknown) =>
  [...String(text).matchAll(/\{(\w+)\}/g)]
    .map((m) => m[1])
    .sort()
    .join()
const english = texts(files['./en-US.json'])
const others = Object.keys(files).filter((f) => f !== './en-US.json')

describe('dialer texts', () => {
  it('ship in German as well as English', () => {
    expect(others).toEqual(expect.arrayContaining(['./de-DE.json', './en-GB.json']))
  })

  it.each(others)('%s has every text, no other, with the same placeholders', (file) => {
    const local = texts(files[file])
    expect([...local.keys()].sort()).toEqual([...english.keys()].sort())
    const differing = [...english].filter(([key, text]) => placeholders(local.get(key)) !== placeholders(text)).map(([key]) => key)
    expect(differing).toEqual([])
  })
})
