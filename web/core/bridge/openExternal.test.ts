import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

const host = new FakeHost().install()
const { openExternal } = await import('./openExternal')

describe('addresses handed to the system', () => {
  it.each([
    ['https', 'https://docs.vask.app/guide', 'https://docs.vask.app/guide'],
    ['http', 'http://127.0.0.1:8443/downloads/fi-1/logo.png', 'http://127.0.0.1:8443/downloads/fi-1/logo.png'],
    [
      'Cursor install',
      'cursor://anysphere.cursor-deeplink/mcp/install?name=vask&config=eyJ1cmwiOiJ4In0%3D',
      'cursor://anysphere.cursor-deeplink/mcp/install?name=vask&config=eyJ1cmwiOiJ4In0%3D',
    ],
  ])('opens %s addresses with the system handler', async (_case, address, opened) => {
    host.calls.length = 0
    expect(await openExternal(address)).toBe(true)
    expect(host.callsOf('plugin:shell|open')).toEqual([{ path: opened }])
  })

  it.each([
    ['file:///etc/passwd'],
    ['vask://connect?domain=evil.test&token=x'],
    ['javascript:alert(1)'],
    ['mailto:a@b.test'],
    ['cursor://anysphere.cursor-deeplink/mcp/installer?name=x'],
    ['cursor://anysphere.cursor-deeplink.evil.test/mcp/install?name=x'],
    ['cursor://anysphere.cursor-deeplink/mcp/install?name=x y'],
    ['cursor://anysphere.cursor-deeplink/mcp/install?name=x\n--flag'],
    ['cursor://other/mcp/install?name=x'],
    ['not a url'],
    [null],
  ])('drops %s with a warning', async (address) => {
    host.calls.length = 0
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await openExternal(address)).toBe(false)
    expect(host.callsOf('plugin:shell|open')).toEqual([])
    expect(warn).toHaveBeenCalled()
    expect(String(warn.mock.calls[0][1])).not.toContain('token')
  })
})
