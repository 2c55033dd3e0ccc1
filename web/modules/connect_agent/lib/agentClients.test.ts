import { describe, expect, it } from 'vitest'
import { configText, detectOs, installLink, isDevelopmentHost, type AgentCredentials, type ConfigOptions } from './agentClients'

const CREDS: AgentCredentials = { mcp_url: 'https://acme.example.com/mcp/v1', token: 'tok_SECRET+/=1', api_key: 'key_SECRET_2' }
const NO_KEY: AgentCredentials = { mcp_url: CREDS.mcp_url, token: CREDS.token, api_key: null }
const PANEL: ConfigOptions = { serverKey: 'vask-workspace', alwaysApiKey: false, developmentHost: false, os: 'macos' }
const SETTINGS: ConfigOptions = { ...PANEL, alwaysApiKey: true }

describe('configuration texts', () => {
  it('writes the generic configuration exactly', () => {
    expect(configText('generic', CREDS, SETTINGS)).toBe(
      [
        '{',
        '  "url": "https://acme.example.com/mcp/v1",',
        '  "headers": {',
        '    "Authorization": "Bearer tok_SECRET+/=1",',
        '    "X-Api-Key": "key_SECRET_2"',
        '  }',
        '}',
      ].join('\n'),
    )
  })

  it.each([
    ['settings, with a key', CREDS, SETTINGS, { Authorization: 'Bearer tok_SECRET+/=1', 'X-Api-Key': 'key_SECRET_2' }],
    ['settings, no key: an empty one', NO_KEY, SETTINGS, { Authorization: 'Bearer tok_SECRET+/=1', 'X-Api-Key': '' }],
    ['panel, no key: left out', NO_KEY, PANEL, { Authorization: 'Bearer tok_SECRET+/=1' }],
  ])('headers of vscode and generic: %s', (_case, creds, options, headers) => {
    expect(JSON.parse(configText('generic', creds, options)).headers).toEqual(headers)
    expect(JSON.parse(configText('vscode', creds, options))).toEqual({
      mcp: { servers: { 'vask-workspace': { type: 'http', url: creds.mcp_url, headers } } },
    })
  })

  it.each([
    [
      'with a key',
      CREDS,
      PANEL,
      ['--header', 'Authorization:${VASK_AUTH}', '--header', 'X-Api-Key:${VASK_API_KEY}'],
      { VASK_AUTH: 'Bearer tok_SECRET+/=1', VASK_API_KEY: 'key_SECRET_2' },
    ],
    ['panel without a key', NO_KEY, PANEL, ['--header', 'Authorization:${VASK_AUTH}'], { VASK_AUTH: 'Bearer tok_SECRET+/=1' }],
    [
      'settings without a key',
      NO_KEY,
      SETTINGS,
      ['--header', 'Authorization:${VASK_AUTH}', '--header', 'X-Api-Key:${VASK_API_KEY}'],
      { VASK_AUTH: 'Bearer tok_SECRET+/=1', VASK_API_KEY: '' },
    ],
    [
      'a development host on Linux',
      CREDS,
      { ...PANEL, developmentHost: true, os: 'linux' as const },
      ['--header', 'Authorization:${VASK_AUTH}', '--header', 'X-Api-Key:${VASK_API_KEY}'],
      { VASK_AUTH: 'Bearer tok_SECRET+/=1', VASK_API_KEY: 'key_SECRET_2', NODE_EXTRA_CA_CERTS: '~/.config/vask/caddy-root.pem' },
    ],
    [
      'a development host on Windows',
      NO_KEY,
      { ...PANEL, developmentHost: true, os: 'windows' as const },
      ['--header', 'Authorization:${VASK_AUTH}'],
      { VASK_AUTH: 'Bearer tok_SECRET+/=1', NODE_EXTRA_CA_CERTS: '%USERPROFILE%\\.config\\vask\\caddy-root.pem' },
    ],
  ])('npx clients pin mcp-remote and pass secrets through the environment: %s', (_case, creds, options, headerArgs, env) => {
    for (const client of ['claude', 'cursor', 'openai', 'gemini'] as const) {
      const entry = JSON.parse(configText(client, creds, options)).mcpServers['vask-workspace']
      expect(entry).toEqual({ command: 'npx', args: ['-y', 'mcp-remote@0.15.1', creds.mcp_url, ...headerArgs], env })
      expect(entry.args.join(' ')).not.toContain('SECRET')
    }
  })

  it.each([
    [
      'with a key',
      CREDS,
      [
        '[mcp_servers."vask-website"]',
        'url = "https://acme.example.com/mcp/v1"',
        '',
        '[mcp_servers."vask-website".http_headers]',
        'Authorization = "Bearer tok_SECRET+/=1"',
        '"X-Api-Key" = "key_SECRET_2"',
      ],
    ],
    [
      'without a key',
      NO_KEY,
      [
        '[mcp_servers."vask-website"]',
        'url = "https://acme.example.com/mcp/v1"',
        '',
        '[mcp_servers."vask-website".http_headers]',
        'Authorization = "Bearer tok_SECRET+/=1"',
      ],
    ],
  ])('codex TOML %s', (_case, creds, lines) => {
    expect(configText('codex', creds, { ...PANEL, serverKey: 'vask-website' })).toBe(lines.join('\n'))
  })
})

describe('install links', () => {
  const encodings = (secret: string) => [
    secret,
    encodeURIComponent(secret),
    btoa(secret),
    btoa(`Bearer ${secret}`),
    btoa(JSON.stringify(secret)).slice(2, -2),
  ]

  it.each(['cursor', 'vscode'] as const)('%s carries neither secret, raw, URI-encoded or Base64', (client) => {
    const link = installLink(client, CREDS, 'vask-workspace')!
    const decoded = decodeURIComponent(link)
    for (const secret of [CREDS.token, CREDS.api_key!]) {
      for (const form of encodings(secret)) {
        expect(link).not.toContain(form)
        expect(decoded).not.toContain(form)
      }
    }
  })

  it('keeps the query keys and the JSON shapes, headers as placeholders', () => {
    const cursor = new URL(installLink('cursor', CREDS, 'vask-workspace')!)
    expect(`${cursor.protocol}//${cursor.host}${cursor.pathname}`).toBe('cursor://anysphere.cursor-deeplink/mcp/install')
    expect(cursor.searchParams.get('name')).toBe('vask-workspace')
    const config = JSON.parse(atob(cursor.searchParams.get('config')!))
    expect(config.url).toBe(CREDS.mcp_url)
    expect(Object.keys(config.headers)).toEqual(['Authorization', 'X-Api-Key'])

    const vscode = new URL(installLink('vscode', NO_KEY, 'vask-website')!)
    expect(vscode.pathname).toBe('/redirect/mcp/install')
    expect(vscode.searchParams.get('name')).toBe('vask-website')
    const vsConfig = JSON.parse(vscode.searchParams.get('config')!)
    expect(vsConfig.type).toBe('http')
    expect(Object.keys(vsConfig.headers)).toEqual(['Authorization'])
  })

  it('gives no link to clients without one', () => {
    for (const client of ['claude', 'openai', 'gemini', 'codex', 'generic'] as const) expect(installLink(client, CREDS, 'k')).toBeNull()
  })
})

describe('where the outside client runs', () => {
  it.each([
    [{ userAgentData: { platform: 'Windows' } }, 'windows'],
    [{ userAgentData: { platform: '' }, platform: 'Linux x86_64' }, 'linux'],
    [{ platform: 'MacIntel' }, 'macos'],
    [{ userAgent: 'Mozilla/5.0 (Linux; Android 14)' }, 'macos'],
    [{ userAgent: 'Mozilla/5.0 (X11; Linux x86_64)' }, 'linux'],
    [{}, 'macos'],
  ])('%o is %s', (nav, os) => {
    expect(detectOs(nav)).toBe(os)
  })

  it.each([
    ['https://localhost:8443', true],
    ['https://acme.local', true],
    ['https://app.localhost', true],
    ['https://acme.test', true],
    ['https://acme.dev', false],
    ['https://127.0.0.1:8443', true],
    ['http://[::1]:8080', true],
    ['https://127.example.com', false],
    ['https://acme.vask.app', false],
    ['https://test.example.com', false],
    [null, false],
  ])('the workspace at %s is a development host: %s', (origin, yes) => {
    expect(isDevelopmentHost(origin)).toBe(yes)
  })
})
