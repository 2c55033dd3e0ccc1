import { describe, expect, it } from 'vitest'
import { initialsOf } from './initials'

describe('initialsOf', () => {
  it.each([
    ['Grace Owner', 'grace@acme.test', 'GO'],
    ['  ada   lovelace byron ', '', 'AB'],
    ['Cher', 'cher@acme.test', 'C'],
    ['', 'zoe@acme.test', 'Z'],
    [null, null, '?'],
    ['Émile Żak', '', 'ÉŻ'],
    ['😀 Smile', '', '😀S'],
  ])('%j / %j gives %j', (name, email, expected) => {
    expect(initialsOf(name, email)).toBe(expected)
  })
})
