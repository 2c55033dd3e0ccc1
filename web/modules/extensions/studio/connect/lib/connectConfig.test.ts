import { describe, expect, it } from 'vitest'
import { isDevelopmentHost } from '@modules/connect_agent/lib/agentClients'
import { expiryDays, expiryText, expiryTone, lastSeenText, setupCommand, setupSteps, studioConfigText, studioOs } from './connectConfig'
import { PRESELECT_KEY, dialogClient, takePreselectedClient } from './studioClients'

const CREDS = { mcp_url: 'https://acme.vask.app/mcp/v1', token: 'tok-1', api_key: 'key-2' }
const LINUX = { os: 'linux' as const, developmentHost: false }

describe('the configuration per client', () => {
  it.each([
    [
      'cursor',
      `{
  "mcpServers": {
    "vask-sandbox": {
      "url": "https://acme.vask.app/mcp/v1",
      "headers": {
        "Authorization": "Bearer tok-1",
        "X-Api-Key": "key-2"
      }
    }
  }
}`,
    ],
    [
      'vscode',
      `{
  "mcp": {
    "servers": {
      "vask-sandbox": {
        "type": "http",
        "url": "https://acme.vask.app/mcp/v1",
        "headers": {
          "Authorization": "Bearer tok-1",
          "X-Api-Key": "key-2"
        }
      }
    }
  }
}`,
    ],
    [
      'chatgpt',
      `{
  "server_label": "vask-sandbox",
  "server_url": "https://acme.vask.app/mcp/v1",
  "headers": {
    "Authorization": "Bearer tok-1",
    "X-Api-Key": "key-2"
  }
}`,
    ],
    [
      'generic',
      `{
  "url": "https://acme.vask.app/mcp/v1",
  "headers": {
    "Authorization": "Bearer tok-1",
    "X-Api-Key": "key-2"
  }
}`,
    ],
    [
      'claude',
      `{
  "mcpServers": {
    "vask-sandbox": {
      "command": "npx",
      "args": [
        "-y",
        "mcp-remote@0.15.1",
        "https://acme.vask.app/mcp/v1",
        "--header",
        "Authorization:\${VASK_AUTH}",
        "--header",
        "X-Api-Key:\${VASK_API_KEY}"
      ],
      "env": {
        "VASK_AUTH": "Bearer tok-1",
        "VASK_API_KEY": "key-2"
      }
    },
    "filesystem": {
      "command": "npx",
      "args": [
        "-y",
        "@modelcontextprotocol/server-filesystem@2026.8.31",
        "/home/YOUR_USERNAME/vask-extensions"
      ]
    }
  }
}`,
    ],
  ] as const)('%s, byte for byte', (client, text) => {
    expect(studioConfigText(client, CREDS, LINUX)).toBe(text)
  })

  it('keeps both secrets off the command line of Claude and trusts the local authority only on a development host', () => {
    const plain = JSON.parse(studioConfigText('claude', CREDS, LINUX)).mcpServers['vask-sandbox']
    expect(plain.args.join(' ')).not.toMatch(/tok-1|key-2/)
    expect(plain.env.NODE_EXTRA_CA_CERTS).toBeUndefined()
    const local = JSON.parse(studioConfigText('claude', CREDS, { os: 'linux', developmentHost: true })).mcpServers
    expect(local['vask-sandbox'].env.NODE_EXTRA_CA_CERTS).toBe('~/.config/vask/caddy-root.pem')
    const mac = JSON.parse(studioConfigText('claude', CREDS, { os: 'macos', developmentHost: false })).mcpServers
    expect(mac.filesystem.args[2]).toBe('/Users/YOUR_USERNAME/vask-extensions')
  })

  it('writes an empty key header when the server gave no key', () => {
    expect(JSON.parse(studioConfigText('cursor', { ...CREDS, api_key: null }, LINUX)).mcpServers['vask-sandbox'].headers).toEqual({
      Authorization: 'Bearer tok-1',
      'X-Api-Key': '',
    })
  })
})

describe('the operating system and the local development host', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126.0', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15', 'linux'],
    ['Mozilla/5.0 (X11; CrOS x86_64 14541.0.0)', 'linux'],
    ['', 'linux'],
  ] as const)('%s runs %s', (agent, os) => {
    expect(studioOs(agent)).toBe(os)
  })

  it.each([
    ['https://localhost:8443', true],
    ['https://acme.test', true],
    ['https://acme.local', true],
    ['https://studio.localhost', true],
    ['http://127.0.0.1:8080', true],
    ['http://127.4.5.6', true],
    ['http://[::1]:3000', true],
    ['https://acme.dev', false],
    ['https://build.acme.dev', false],
    ['https://acme.vask.app', false],
    ['https://localhost.example.com', false],
    [null, false],
  ])('the workspace at %s is local: %s', (origin, local) => {
    expect(isDevelopmentHost(origin)).toBe(local)
  })

  it.each([
    ['linux', true, 'mkdir -p ~/vask-extensions ~/.config/vask'],
    ['windows', true, 'mkdir -p ~/vask-extensions ~/.config/vask'],
    [
      'macos',
      true,
      'mkdir -p ~/vask-extensions ~/.config/vask && security find-certificate -a -c "Caddy Local Authority" -p /Library/Keychains/System.keychain > ~/.config/vask/caddy-root.pem',
    ],
    ['macos', false, 'mkdir -p ~/vask-extensions'],
    ['linux', false, 'mkdir -p ~/vask-extensions'],
  ] as const)('the set-up command on %s (local %s)', (os, local, command) => {
    expect(setupCommand(os, local)).toBe(command)
  })

  it('builds the set-up steps from the platform', () => {
    const linux = setupSteps('claude', 'linux')[1].params!
    expect(linux).toMatchObject({ settings: 'Ctrl+,', palette: 'Ctrl+Shift+P', claudeFile: '~/.config/Claude/claude_desktop_config.json' })
    expect(setupSteps('claude', 'macos')[0].params).toMatchObject({
      settings: '⌘,',
      palette: '⌘⇧P',
      claudeFile: '~/Library/Application Support/Claude/claude_desktop_config.json',
    })
    expect(setupSteps('cursor', 'windows')[1].params).toMatchObject({
      claudeFile: '%APPDATA%\\Claude\\claude_desktop_config.json',
      cursorFile: '%USERPROFILE%\\.cursor\\mcp.json',
      cursorProject: '.cursor/mcp.json',
    })
    expect(setupSteps('vscode', 'linux').map((s) => s.key)).toEqual([1, 2, 3, 4].map((n) => `studioConnect.steps.vscode.${n}`))
  })
})

describe('the expiry and the last contact', () => {
  const NOW = Date.parse('2026-03-01T12:00:00Z')
  const inDays = (d: number) => new Date(NOW + d * 86_400_000).toISOString()

  it.each([
    [2, 'error'],
    [10, 'warning'],
    [20, null],
    [3, 'warning'],
    [13, 'warning'],
    [14, null],
    [-4, 'error'],
  ] as const)('credentials expiring in %s days are shown as %s', (days, tone) => {
    expect(expiryTone(expiryDays(inDays(days), NOW))).toBe(tone)
  })

  it('rounds to whole days and names the day', () => {
    expect(expiryDays(new Date(NOW + 1.6 * 86_400_000).toISOString(), NOW)).toBe(2)
    expect(expiryDays(null, NOW)).toBeNull()
    expect(expiryDays('not a date', NOW)).toBeNull()
    expect(expiryTone(null)).toBeNull()
    expect([-3, 0, 1, 5].map(expiryText)).toEqual([
      { key: 'studioConnect.expiry.ago', params: { n: 3 } },
      { key: 'studioConnect.expiry.today' },
      { key: 'studioConnect.expiry.tomorrow' },
      { key: 'studioConnect.expiry.in', params: { n: 5 } },
    ])
  })

  const ago = (s: number) => ({ ever_seen: true, at: new Date(NOW - s * 1000).toISOString() })
  it.each([
    [ago(10), { key: 'studioConnect.lastSeen.justNow' }],
    [ago(29), { key: 'studioConnect.lastSeen.justNow' }],
    [ago(60), { key: 'studioConnect.lastSeen.moments' }],
    [ago(90), { key: 'studioConnect.lastSeen.minutes', params: { n: 1 } }],
    [ago(59 * 60), { key: 'studioConnect.lastSeen.minutes', params: { n: 59 } }],
    [ago(2 * 3600), { key: 'studioConnect.lastSeen.hours', params: { n: 2 } }],
    [ago(3 * 86_400), { key: 'studioConnect.lastSeen.days', params: { n: 3 } }],
    [{ ever_seen: false, at: null }, { key: 'studioConnect.lastSeen.never' }],
    [{ ever_seen: true, at: 'garbage' }, { key: 'studioConnect.lastSeen.never' }],
    [null, { key: 'studioConnect.lastSeen.never' }],
  ])('%o reads %o', (seen, text) => {
    expect(lastSeenText(seen, NOW)).toEqual(text)
  })
})

describe('the client chosen on the landing', () => {
  const storage = () => {
    const map = new Map<string, string>()
    return {
      getItem: (k: string) => map.get(k) ?? null,
      setItem: (k: string, v: string) => void map.set(k, v),
      removeItem: (k: string) => void map.delete(k),
      has: (k: string) => map.has(k),
    } as unknown as Storage & { has: (k: string) => boolean }
  }

  it.each([
    ['openai', 'chatgpt'],
    ['gemini', 'generic'],
    ['claude', 'claude'],
    ['cursor', 'cursor'],
    ['vscode', 'vscode'],
    ['generic', 'generic'],
    ['constructor', 'claude'],
    [null, 'claude'],
  ])('%s selects %s, once', (saved, client) => {
    const store = storage()
    if (saved !== null) store.setItem(PRESELECT_KEY, saved)
    expect(takePreselectedClient(store)).toBe(client)
    expect(store.has(PRESELECT_KEY)).toBe(false)
    expect(takePreselectedClient(store)).toBe('claude')
  })

  it('gives unknown landing clients the generic dialog', () => {
    expect(dialogClient('openai')).toMatchObject({ name: 'ChatGPT', accent: '#10A37F' })
    expect(dialogClient('vask')).toMatchObject({ id: 'generic', name: 'Other MCP Client', accent: null })
    expect(dialogClient('__proto__').id).toBe('generic')
  })
})
