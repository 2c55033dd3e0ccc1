import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

const host = new FakeHost().install()
const { downloadNotice, followDownloads } = await import('./downloadNotices')

describe('download notices', () => {
  it('show where a download went or why it failed, until stopped', async () => {
    const stop = await followDownloads()
    host.emit('download:finished', { name: 'report (1).pdf', path: '/home/u/Downloads/report (1).pdf' })
    expect(downloadNotice.value).toEqual({ ok: true, name: 'report (1).pdf' })
    host.emit('download:failed', { name: 'big.iso', message: 'No space left on device' })
    expect(downloadNotice.value).toEqual({ ok: false, name: 'big.iso', message: 'No space left on device' })
    host.emit('download:finished', { name: 42 })
    expect(downloadNotice.value).toEqual({ ok: true, name: '' })
    stop()
    await vi.waitFor(() => expect(host.listenerCount('download:finished')).toBe(0))
  })
})
