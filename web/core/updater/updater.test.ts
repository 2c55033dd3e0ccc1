import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

async function loadUpdater(host?: FakeHost) {
  FakeHost.uninstall()
  host?.install()
  vi.resetModules()
  return import('./updater')
}

afterEach(() => {
  FakeHost.uninstall()
  vi.restoreAllMocks()
})

describe('self-update', () => {
  it('outside the shell never checks and finds nothing', async () => {
    const updater = await loadUpdater()
    const late = new FakeHost().install()
    expect(await updater.checkForUpdate()).toEqual({ available: false, version: null, notes: null })
    expect(late.calls).toEqual([])
  })

  it('keeps the update a check finds, tells its listeners, and installs it with progress, then relaunches', async () => {
    const host = new FakeHost({
      'plugin:updater|check': () => ({ version: '0.5.500', body: 'Fixes', date: null }),
      'plugin:updater|download_and_install': (_args, h) => {
        h.emit('updater://progress', { event: 'Started', data: { contentLength: 200 } })
        h.emit('updater://progress', { event: 'Progress', data: { chunkLength: 50 } })
        h.emit('updater://progress', { event: 'Progress', data: { chunkLength: 101 } })
        h.emit('updater://progress', { event: 'Finished' })
        return null
      },
    })
    const updater = await loadUpdater(host)
    const found = vi.fn()
    updater.onUpdateFound(found)
    const progress: number[] = []
    updater.onDownloadProgress((p) => progress.push(p.progress))

    const check = await updater.checkForUpdate()
    expect(check).toEqual({ available: true, version: '0.5.500', notes: 'Fixes' })
    expect(found).toHaveBeenCalledWith(check)
    await updater.installUpdate()
    expect(progress).toEqual([0, 25, 76, 100])
    expect(host.commandNames().slice(-2)).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart'])
  })

  it('reports 0 % throughout a download of unknown length', async () => {
    const host = new FakeHost({
      'plugin:updater|check': () => ({ version: '0.5.500' }),
      'plugin:updater|download_and_install': (_args, h) => {
        h.emit('updater://progress', { event: 'Started', data: {} })
        h.emit('updater://progress', { event: 'Progress', data: { chunkLength: 50 } })
        return null
      },
    })
    const updater = await loadUpdater(host)
    const seen: unknown[] = []
    updater.onDownloadProgress((p) => seen.push(p))
    await updater.checkForUpdate()
    await updater.installUpdate()
    expect(seen).toEqual([
      { chunkLength: 0, contentLength: 0, progress: 0 },
      { chunkLength: 50, contentLength: 0, progress: 0 },
    ])
  })

  it('refuses to install without a found update, and reads a failed check as none', async () => {
    const host = new FakeHost()
    host.failing.set('plugin:updater|check', 'updater: manifest unreachable')
    const updater = await loadUpdater(host)
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await updater.checkForUpdate()).toEqual({ available: false, version: null, notes: null })
    expect(error).toHaveBeenCalledWith('[updater] Check failed:', 'updater: manifest unreachable')
    await expect(updater.installUpdate()).rejects.toThrow('No pending update — call check() first')
  })
})
