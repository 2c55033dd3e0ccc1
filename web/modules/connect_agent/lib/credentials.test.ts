import { describe, expect, it } from 'vitest'
import { credentialsOf } from './credentials'

describe('quick-setup answers', () => {
  const creds = { mcp_url: 'https://a.test/mcp/v1', token: 't', api_key: 'k' }
  it.each([
    ['wrapped in data', { data: creds }, creds],
    ['bare', creds, creds],
    ['without a key', { data: { mcp_url: 'https://a.test/mcp/v1', token: 't' } }, { ...creds, api_key: null }],
    ['without a token', { data: { mcp_url: 'https://a.test/mcp/v1' } }, null],
    ['empty', null, null],
    ['a list', [creds], null],
  ])('%s', (_case, body, expected) => {
    expect(credentialsOf(body)).toEqual(expected)
  })
})
