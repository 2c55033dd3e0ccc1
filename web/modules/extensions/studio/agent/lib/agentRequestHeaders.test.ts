// The anti-forgery token a browser page sends with the agent's stream: read
// from the server's cookie and URL-decoded, or none.
import { describe, expect, it } from 'vitest'
import { xsrfToken } from './agentRequestHeaders'

describe('the anti-forgery token', () => {
  it.each([
    ['', null],
    ['theme=dark', null],
    ['XSRF-TOKEN=abc', 'abc'],
    ['theme=dark; XSRF-TOKEN=eyJpdiI6%2Fx%3D%3D; other=1', 'eyJpdiI6/x=='],
    ['MY-XSRF-TOKEN=nope', null],
    ['XSRF-TOKEN=%E0%A4%A', null],
  ])('from "%s" is %s', (cookies, token) => {
    expect(xsrfToken(cookies)).toBe(token)
  })
})
