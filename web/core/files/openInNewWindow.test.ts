import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { closeInPagePreview, inPagePreview, openInNewWindow } from './openInNewWindow'
import { runSessionEndHooks } from '../session/lifecycle'

// The test page cannot fetch object addresses, which a browser can: the
// addresses made here are served from what they were made of, until revoked.
const held = new Map<string, Blob>()
let made = 0
beforeEach(() => {
  vi.stubGlobal('fetch', async (address: string) => {
    const blob = held.get(address)
    if (!blob) throw new TypeError('Failed to fetch')
    return { blob: async () => blob }
  })
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  closeInPagePreview()
})

function blobAddress(body: string, type: string) {
  const address = `blob:http://localhost/${++made}`
  held.set(address, new Blob([body], { type }))
  return address
}

describe('opening an address in a new window', () => {
  it.each([
    ['https://files.example/report.pdf', 'external'],
    ['http://127.0.0.1:8443/a', 'external'],
    ['javascript:alert(1)', 'refused'],
    ['file:///etc/passwd', 'refused'],
    ['vask://connect?token=x', 'refused'],
    ['data:text/html,<b>x</b>', 'refused'],
  ])('%s is %s', async (address, outcome) => {
    const opened = vi.spyOn(window, 'open').mockReturnValue(null)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await openInNewWindow(address)).toBe(outcome)
    expect(opened.mock.calls).toEqual(outcome === 'external' ? [[address, '_blank', 'noopener,noreferrer']] : [])
  })

  it.each([
    ['application/pdf', 'preview'],
    ['image/png', 'preview'],
    ['text/plain;charset=utf-8', 'preview'],
    ['application/zip', 'saved'],
    ['', 'saved'],
  ])('the page’s own bytes of type %j are %s', async (type, outcome) => {
    // A saved download's address is revoked a minute later; the test's clock stops that timer with the test.
    if (outcome === 'saved') vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {})
    const opened = vi.spyOn(window, 'open').mockReturnValue(null)
    expect(await openInNewWindow(blobAddress('bytes', type), { name: 'a/b.bin' })).toBe(outcome)
    expect(opened).not.toHaveBeenCalled()
    if (outcome === 'preview') {
      expect([inPagePreview.value?.type, inPagePreview.value?.name, await inPagePreview.value?.blob.text()]).toEqual([
        type.split(';')[0],
        'a/b.bin',
        'bytes',
      ])
      expect(clicked).not.toHaveBeenCalled()
    } else {
      expect(inPagePreview.value).toBeNull()
      // only the last segment of a name that looks like a path is kept
      expect((clicked.mock.instances[0] as unknown as HTMLAnchorElement).download).toBe('b.bin')
    }
  })

  it('takes the caller’s type when the bytes carry none', async () => {
    expect(await openInNewWindow(blobAddress('%PDF-1.7', ''), { name: 'x.pdf', type: 'application/pdf' })).toBe('preview')
    expect(inPagePreview.value?.type).toBe('application/pdf')
  })

  it('refuses an object address that was already revoked', async () => {
    const address = blobAddress('gone', 'text/plain')
    held.delete(address)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await openInNewWindow(address)).toBe('refused')
    expect(inPagePreview.value).toBeNull()
  })

  it('closes a shown preview when the session ends', async () => {
    expect(await openInNewWindow(blobAddress('<svg/>', 'image/svg+xml'), { name: 'logo.svg' })).toBe('preview')
    runSessionEndHooks()
    expect(inPagePreview.value).toBeNull()
  })
})
