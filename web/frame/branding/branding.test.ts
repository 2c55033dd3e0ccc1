import { beforeEach, describe, expect, it } from 'vitest'
import { applyFaviconLinks } from './faviconLinks'
import { appIconAddress, chooseLogo, imageAddress, logoPixels, type LogoInputs } from './logoSource'

describe('the workspace logo', () => {
  const base: LogoInputs = { tenant: null, sector: null, onWorkspace: true, preferIcon: false, tenantLogoBroken: false }
  const sector = { icon_url: 'https://cdn.test/icon.png', logo_url: 'https://cdn.test/logo.png' }

  it.each([
    [
      'the tenant logo first',
      { tenant: { logo_url: 'https://acme.test/l.png' }, sector },
      { kind: 'image', url: 'https://acme.test/l.png', from: 'tenant' },
    ],
    ['the sector logo without a tenant logo', { tenant: {}, sector }, { kind: 'image', url: 'https://cdn.test/logo.png', from: 'sector' }],
    [
      'the sector icon when an icon is preferred',
      { tenant: {}, sector, preferIcon: true },
      { kind: 'image', url: 'https://cdn.test/icon.png', from: 'sector' },
    ],
    [
      'the logo after a broken tenant logo',
      { tenant: { logo_url: 'https://acme.test/l.png' }, sector, tenantLogoBroken: true },
      { kind: 'image', url: 'https://cdn.test/logo.png', from: 'sector' },
    ],
    ['the product mark with nothing else', { tenant: {}, sector: {} }, { kind: 'mark' }],
    ['nothing for a hidden logo that does not exist', { tenant: { hide_logo: true }, sector }, { kind: 'none' }],
    [
      'the tenant logo even when hidden is set',
      { tenant: { hide_logo: true, logo_url: '/storage/l.png' } },
      { kind: 'image', url: '/storage/l.png', from: 'tenant' },
    ],
    [
      'no tenant logo off workspace pages',
      { tenant: { logo_url: 'https://acme.test/l.png', hide_logo: true }, onWorkspace: false },
      { kind: 'mark' },
    ],
    [
      'no script or protocol-relative addresses',
      { tenant: { logo_url: 'javascript:alert(1)' }, sector: { logo_url: '//evil.test/x.png' } },
      { kind: 'mark' },
    ],
  ])('shows %s', (_name, inputs, expected) => {
    expect(chooseLogo({ ...base, ...inputs })).toEqual(expected)
  })

  it.each([
    ['sm', null, 24],
    ['xxl', null, 128],
    [40, null, 40],
    [undefined, { logo_size: 96 }, 96],
    [undefined, { logo_size: 'medium' }, 210],
    [undefined, null, 210],
  ] as const)('size %s with tenant %j is %i px', (size, tenant, px) => {
    expect(logoPixels(size, tenant)).toBe(px)
  })

  it('takes the 192 px favicon as the app icon, else the 512 px one', () => {
    expect(appIconAddress({ favicon_urls: { 192: 'https://a.test/192.png', 512: 'https://a.test/512.png' } })).toBe(
      'https://a.test/192.png',
    )
    expect(appIconAddress({ favicon_urls: { 512: 'https://a.test/512.png' } })).toBe('https://a.test/512.png')
    expect(appIconAddress({ favicon_urls: null })).toBeNull()
    expect(imageAddress(' data:image/png;base64,AAAA ')).toBeNull()
  })
})

describe('the page icons', () => {
  beforeEach(() => {
    document.head.innerHTML = '<link rel="icon" href="/favicon.ico">'
  })
  const links = () => [...document.head.querySelectorAll('link')].map((l) => [l.rel, l.getAttribute('sizes'), l.getAttribute('href')])

  it("replace the program's icon with the workspace's sizes", () => {
    const url = (n: number) => `https://acme.test/fav-${n}.png`
    expect(applyFaviconLinks({ 16: url(16), 32: url(32), 180: url(180), 192: url(192), 512: url(512) })).toBe(true)
    expect(links()).toEqual([
      ['icon', null, url(32)],
      ['icon', '16x16', url(16)],
      ['icon', '32x32', url(32)],
      ['icon', '192x192', url(192)],
      ['icon', '512x512', url(512)],
      ['apple-touch-icon', '180x180', url(180)],
    ])
  })

  it("leave the program's icon when the workspace has none usable, and bring it back after another workspace's", () => {
    expect(applyFaviconLinks({ 32: 'file:///etc/passwd' })).toBe(false)
    expect(links()).toEqual([['icon', null, '/favicon.ico']])
    applyFaviconLinks({ 32: '/storage/fav-32.png' })
    expect(links()).toEqual([
      ['icon', null, '/storage/fav-32.png'],
      ['icon', '32x32', '/storage/fav-32.png'],
    ])
    applyFaviconLinks(null)
    expect(links()).toEqual([['icon', null, '/favicon.ico']])
  })
})
