import { describe, expect, it } from 'vitest'
import { apiPath, UnsafePathSegment } from './apiPath'

describe('request paths with outside values', () => {
  it.each([
    ['a plain id', 'td-1', '/todo-lists/td-1/items'],
    ['a number', 42, '/todo-lists/42/items'],
    ['a value climbing out', '../../user/password', '/todo-lists/..%2F..%2Fuser%2Fpassword/items'],
    ['a value with a query', '5?x=1', '/todo-lists/5%3Fx%3D1/items'],
    ['a value with a fragment and spaces', 'a b#c', '/todo-lists/a%20b%23c/items'],
  ])('keeps %s one segment', (_case, value, path) => {
    expect(apiPath`/todo-lists/${value}/items`).toBe(path)
  })

  it.each([
    ['empty', ''],
    ['dot', '.'],
    ['dot-dot', '..'],
    ['null', null],
    ['an object', { id: 1 }],
    ['NaN', Number.NaN],
  ])('refuses a %s segment', (_case, value) => {
    expect(() => apiPath`/files/${value}`).toThrow(UnsafePathSegment)
  })
})
