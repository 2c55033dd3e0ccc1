import { describe, expect, it } from 'vitest'
import { allowedHeaders, checkProxyPath, RefusedRequest } from './proxyPath'
import { REFUSED_LAST_SEGMENTS, REFUSED_PREFIXES } from './refusedPaths'
import { classifyAddress } from './bundleAddress'
import { readFrameMessage } from './frameMessages'
import { isForwardedHotkey } from './frameHost'
import { bundleDocument, styleSheetsFor, usesHostLibs } from './frameDocument'
import { ownExtensionTexts } from './extensionTexts'
import { extensionThemeVars } from './themeVars'

const WS = 'https://ws.test:8443'

describe('the frame proxy path guard', () => {
  it.each([
    ['/user', '/user'],
    ['user', '/user'],
    ['/installed-extensions/ext_a/data/jobs', '/installed-extensions/ext_a/data/jobs'],
    ['/items?page=2&q=a/../b', '/items?page=2&q=a/../b'],
    ['/files/report%20v2.pdf', '/files/report%20v2.pdf'],
    ['/authors', '/authors'],
    ['/user/preferences', '/user/preferences'],
  ])('sends %j as %j', (path, sent) => expect(checkProxyPath(path, '/api', WS)).toBe(sent))

  it.each([
    ['https://exfil.test/x'],
    ['HTTPS://exfil.test/x'],
    ['javascript:alert(1)'],
    ['//exfil.test/x'],
    ['/a\\b'],
    ['/a#b'],
    ['/a\nb'],
    ['/a\u0000'],
    ['/../broadcasting/auth'],
    ['/a/./b'],
    ['/a/..'],
    ['/%2e%2e/user'],
    ['/%2E%2E/user'],
    ['/a/%2e/b'],
    ['/a/..%2fuser'],
    ['/a/%2e%2e%2fuser'],
    ['/a%5c..'],
    ['/%zz'],
    ['/' + 'a'.repeat(2048)],
    [''],
    [42],
    [null],
  ])('refuses %j', (path) => expect(() => checkProxyPath(path, '/api', WS)).toThrow(RefusedRequest))

  // Each route that hands out a credential or changes sign-in, in the spellings a bundle could try.
  const protectedPaths = [
    ...REFUSED_PREFIXES.flatMap((prefix) => [
      `/${prefix}`,
      `/${prefix.toUpperCase()}`,
      `/${encodeURIComponent(prefix).replace(/[a-z]/, (c) => `%${c.charCodeAt(0).toString(16)}`)}`,
    ]),
    '/auth/desktop-refresh',
    '/mcp/quick-setup',
    '/developer/mcp/Quick-Setup',
    '/user/security/totp/prepare',
    '/login?x=1',
  ]
  it.each(protectedPaths)('refuses the protected route %j', (path) =>
    expect(() => checkProxyPath(path, '/api', WS)).toThrow(/protected route|path/),
  )

  it('applies the same list under the studio base', () => {
    expect(checkProxyPath('/records', '/api/developer/proxy', WS)).toBe('/records')
    expect(() => checkProxyPath('/auth/desktop-refresh', '/api/developer/proxy', WS)).toThrow(RefusedRequest)
    expect(REFUSED_LAST_SEGMENTS).toContain('quick-setup')
  })

  it('keeps only the request headers a frame may set, never the bearer', () => {
    expect(
      allowedHeaders({
        Authorization: 'Bearer x',
        Accept: 'text/plain',
        'Content-Type': 'text/html',
        'If-Match': '"v1"',
        Cookie: 'a=b',
        'X-Socket-ID': '1.2',
        'If-None-Match': 'a\r\nX-Evil: 1',
      }),
    ).toEqual({ accept: 'text/plain', 'if-match': '"v1"' })
    expect(allowedHeaders({ 'content-type': 'application/json; charset=utf-8' })).toEqual({
      'content-type': 'application/json; charset=utf-8',
    })
    expect(allowedHeaders('Authorization: x')).toEqual({})
  })
})

describe('bundle address classification', () => {
  it.each([
    ['/installed-extensions/ext_a/bundle', { kind: 'api', path: '/installed-extensions/ext_a/bundle' }],
    ['installed-extensions/ext_a/bundle', { kind: 'api', path: '/installed-extensions/ext_a/bundle' }],
    [`${WS}/api/installed-extensions/ext_a/bundle?v=2`, { kind: 'api', path: '/installed-extensions/ext_a/bundle?v=2' }],
    [`${WS}/storage/bundle.js`, { kind: 'refused', reason: 'address' }],
    ['https://cdn.test:8444/ext/a/index.js', { kind: 'external', url: 'https://cdn.test:8444/ext/a/index.js' }],
    ['//cdn.test:8444/ext/a/index.js', { kind: 'external', url: 'https://cdn.test:8444/ext/a/index.js' }],
    ['HTTPS://CDN.TEST:8444/ext/a/index.js', { kind: 'external', url: 'https://cdn.test:8444/ext/a/index.js' }],
    ['http://cdn.test:8080/ext/a/index.js', { kind: 'refused', reason: 'scheme' }],
    ['javascript:alert(1)', { kind: 'refused', reason: 'scheme' }],
    ['data:text/javascript,alert(1)', { kind: 'refused', reason: 'scheme' }],
    ['vask-app://app/index.js', { kind: 'refused', reason: 'scheme' }],
    ['', { kind: 'refused', reason: 'address' }],
    [null, { kind: 'refused', reason: 'address' }],
  ])('%j is %j', (address, kind) => expect(classifyAddress(address, WS)).toEqual(kind))
})

describe('frame messages', () => {
  it.each([
    [
      { type: 'mounted', version: '1.2.3', hasRefresh: true, hasUnmount: 'yes' },
      { type: 'mounted', version: '1.2.3', hasRefresh: true, hasUnmount: false },
    ],
    [
      { type: 'mounted', version: 7 },
      { type: 'mounted', version: null, hasRefresh: false, hasUnmount: false },
    ],
    [
      { type: 'mount-error', message: '<b>boom</b>' },
      { type: 'mount-error', message: '<b>boom</b>' },
    ],
    [
      { type: 'api', id: 1, method: 'get', path: '/user', headers: { Accept: 'x' } },
      { type: 'api', id: 1, method: 'get', path: '/user', headers: { Accept: 'x' } },
    ],
    [
      { type: 'subscribe', sid: 2, event: 'updated' },
      { type: 'subscribe', sid: 2, event: 'updated' },
    ],
    [
      { type: 'focus-state', editing: true },
      { type: 'focus-state', editing: true },
    ],
    [
      { type: 'storage-set', key: 'k', value: 'v' },
      { type: 'storage-set', key: 'k', value: 'v' },
    ],
    [
      { type: 'copy-text', text: 'x', extra: 1 },
      { type: 'copy-text', text: 'x' },
    ],
    [
      { type: 'hotkey', key: 'KeyP', ctrl: true, meta: false, shift: false, alt: false },
      { type: 'hotkey', key: 'KeyP', ctrl: true, meta: false, shift: false, alt: false },
    ],
  ])('takes %j', (raw, read) => expect(readFrameMessage(raw)).toEqual(read))

  it.each([
    [null],
    ['mounted'],
    [{ type: 'vask-ext:init' }],
    [{ type: 'boot' }],
    [{ type: 'api', id: -1, method: 'get', path: '/user' }],
    [{ type: 'api', id: 1, method: 'head', path: '/user' }],
    [{ type: 'api', id: 1, method: 'get', path: 7 }],
    [{ type: 'api', id: 1, method: 'get', path: '/user', headers: 'Authorization: x' }],
    [{ type: 'api', id: 1, method: 'get', path: '/user', responseType: 'document' }],
    [{ type: 'subscribe', sid: 1, event: '../x' }],
    [{ type: 'storage-set', key: '', value: 'v' }],
    [{ type: 'storage-set', key: 'k', value: 'v'.repeat(256 * 1024 + 1) }],
    [{ type: 'log', level: 'debug', text: 'x' }],
    [Object.assign(Object.create({ type: 'no-mount' }))],
    [{ type: 'download', name: 'a.csv', blob: 'not a blob' }],
    [{ type: 'download', name: 'x'.repeat(256), blob: new Blob(['a']) }],
    [{ type: 'copy-text', text: 7 }],
    [{ type: 'hotkey', key: 'Key P', ctrl: true, meta: false, shift: false, alt: false }],
    [{ type: 'hotkey', key: 'KeyP', ctrl: 'yes', meta: false, shift: false, alt: false }],
  ])('drops %j', (raw) => expect(readFrameMessage(raw)).toBeNull())

  it('takes a file only as a blob within the size limit', () => {
    const blob = new Blob(['a,b\n'])
    expect(readFrameMessage({ type: 'download', name: 'a.csv', blob })).toEqual({ type: 'download', name: 'a.csv', blob })
    const huge = { size: 8 * 1024 * 1024 + 1 }
    Object.setPrototypeOf(huge, Blob.prototype)
    expect(readFrameMessage({ type: 'download', name: 'a.csv', blob: huge })).toBeNull()
  })
})

describe('shortcuts passed on from a frame', () => {
  const key = (code: string, mods: Partial<Record<'ctrl' | 'meta' | 'shift' | 'alt', boolean>> = {}) => ({
    type: 'hotkey' as const,
    key: code,
    ctrl: false,
    meta: false,
    shift: false,
    alt: false,
    ...mods,
  })
  it.each([
    [key('KeyP', { ctrl: true }), true],
    [key('KeyP', { meta: true, shift: true }), true],
    [key('KeyL', { ctrl: true }), true],
    [key('KeyF', { ctrl: true, shift: true }), true],
    [key('KeyW', { alt: true }), true],
    [key('KeyL', { ctrl: true, shift: true }), false],
    [key('KeyC', { ctrl: true }), false],
    [key('KeyV', { meta: true }), false],
    [key('KeyW', { ctrl: true }), false],
    [key('KeyP'), false],
  ])('%j is passed on: %s', (hotkey, passed) => expect(isForwardedHotkey(hotkey)).toBe(passed))
})

describe("an extension's own texts", () => {
  it('keeps only text keys under its own prefix, flat or nested', () => {
    const table = JSON.parse(
      '{"ext_fx_i18n": {"hello": "Hallo", "nested": {"deep": "Tief"}, "count": 3}, "ext_fx_i18n.flat": "Flach",' +
        '"ext_other.title": "Stolen", "desktop": {"continue": "Weiter"}, "ext_fx_i18n.__proto__.polluted": "x",' +
        '"__proto__": {"polluted": "x"}, "ext_fx_i18nx.title": "Near miss", "ext_fx_i18n.": "empty"}',
    )
    const { texts, dropped } = ownExtensionTexts(table, 'ext_fx_i18n')
    expect(texts).toEqual({ 'ext_fx_i18n.hello': 'Hallo', 'ext_fx_i18n.nested.deep': 'Tief', 'ext_fx_i18n.flat': 'Flach' })
    expect(dropped).toBe(7)
    expect(({} as Record<string, unknown>).polluted).toBeUndefined()
  })

  it('reads nothing from a file that is not an object', () => {
    for (const table of [null, 'text', ['ext_a.x']]) expect(ownExtensionTexts(table, 'ext_a')).toEqual({ texts: {}, dropped: 0 })
  })
})

describe('theme variables for bundles', () => {
  it('mixes the text colour at fixed strengths and takes the accents, the same for every theme', () => {
    expect(extensionThemeVars({ 'on-surface': '#112233', primary: '#1976d2', error: 'red;x:y', success: '#4caf50' }, false)).toEqual({
      '--ext-text-primary': 'rgba(17, 34, 51, 0.87)',
      '--ext-text-secondary': 'rgba(17, 34, 51, 0.6)',
      '--ext-text-disabled': 'rgba(17, 34, 51, 0.38)',
      '--ext-border': 'rgba(17, 34, 51, 0.12)',
      '--ext-surface': 'rgba(17, 34, 51, 0.04)',
      '--ext-surface-hover': 'rgba(17, 34, 51, 0.08)',
      '--ext-primary': '#1976D2',
      '--ext-error': '#FF5252',
      '--ext-success': '#4CAF50',
      '--ext-warning': '#FB8C00',
    })
    expect(extensionThemeVars({}, true)['--ext-surface']).toBe('rgba(255, 255, 255, 0.04)')
  })
})

describe("the frame's shared libraries", () => {
  it.each([
    ['new window.ApexCharts(el, {})', true],
    ['var kit = VaskEditor;', true],
    ['el.textContent = "hello"', false],
    ['var MyApexChartsish = 1', false],
  ])('%s loads them: %s', (text, wanted) => {
    expect(usesHostLibs(text)).toBe(wanted)
    const doc = bundleDocument({ asset: 'vask-app://app', workspace: WS }, usesHostLibs(text))
    expect(doc.includes('vask-app://app/ext-frame/host-libs.js')).toBe(wanted)
    expect(doc.indexOf('host-libs.js') < doc.indexOf('shim.js')).toBe(true)
  })
})

describe("the frame's style sheets", () => {
  it.each([
    ['el.textContent = "hello"; p.style.color = "var(--ext-primary)"', []],
    ['b.className = "v-btn v-btn--variant-flat"', ['widgets.css']],
    ['i.className = "mdi " + icon', ['mdi.css']],
    ['i.className = "mdi-" + name', ['mdi.css']],
    ['i.className = "fa-solid fa-flask"', ['fa.css']],
    ['i.className = "fas"', ['fa.css']],
    ['var dev-vessel = "mdiff fancy"', []],
  ])('%s links %j, each before the scripts', (text, sheets) => {
    expect(styleSheetsFor(text)).toEqual(sheets)
    const doc = bundleDocument({ asset: 'vask-app://app', workspace: WS }, false, styleSheetsFor(text))
    const linked = [...doc.matchAll(/<link rel="stylesheet" href="([^"]+)">/g)].map((m) => m[1])
    expect(linked).toEqual(sheets.map((s) => `vask-app://app/ext-frame/${s}`))
    for (const sheet of sheets) expect(doc.indexOf(sheet) < doc.indexOf('shim.js')).toBe(true)
  })
})
