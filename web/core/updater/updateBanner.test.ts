// The update card over the fake host's updater: when it checks, what it shows
// while an update downloads, and the fallbacks when installing fails.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '../testing/fakeHost'
import { settings } from '../config/settings'

const SIX_HOURS = 6 * 60 * 60 * 1000

async function mountBanner(host?: FakeHost) {
  FakeHost.uninstall()
  host?.install()
  vi.resetModules()
  const { mountView } = await import('../testing/mountView')
  const { default: UpdateBanner } = await import('./UpdateBanner.vue')
  const updater = await import('./updater')
  const view = await mountView(UpdateBanner)
  return { view, updater }
}

let mounted: { unmount(): void } | null = null
afterEach(() => {
  mounted?.unmount()
  mounted = null
  vi.useRealTimers()
  FakeHost.uninstall()
  vi.restoreAllMocks()
})

const settle = async () => {
  for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(0)
  await nextTick()
}

/** A host whose download runs until the test lets it finish. */
function updaterHost(found: unknown = { version: '0.5.500', body: 'Faster sync' }) {
  let finish: (error?: string) => void = () => {}
  const host = new FakeHost({
    'plugin:updater|check': () => found,
    'plugin:updater|download_and_install': () =>
      new Promise((resolve, reject) => {
        finish = (error) => (error ? reject(error) : resolve(null))
      }),
  })
  return { host, finish: (error?: string) => finish(error) }
}

/** A card that has found the host's update and been told to install it. */
async function installing() {
  vi.useFakeTimers()
  const { host, finish } = updaterHost()
  const { view, updater } = await mountBanner(host)
  mounted = view
  await updater.checkForUpdate()
  await settle()
  view.find('update-now')!.click()
  await settle()
  return { host, finish, view }
}

describe('update card', () => {
  it('outside the shell never checks and never shows', async () => {
    vi.useFakeTimers()
    const { view } = await mountBanner()
    mounted = view
    await vi.advanceTimersByTimeAsync(SIX_HOURS + 10_000)
    expect(view.find('update-banner')).toBeNull()
  })

  it('checks 5 s after it mounts, then every six hours; a dismissed card comes back with the next find', async () => {
    vi.useFakeTimers()
    const { host } = updaterHost()
    const { view } = await mountBanner(host)
    mounted = view
    await vi.advanceTimersByTimeAsync(4999)
    expect(host.callsOf('plugin:updater|check')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    await settle()
    expect(view.text('update-title')).toBe('Update available')
    expect(view.text('update-subtitle')).toBe('Version 0.5.500 is ready to install')
    expect(view.find('update-banner')!.getAttribute('role')).toBe('dialog')
    expect(view.find('update-banner')!.getAttribute('aria-live')).toBe('polite')

    view.find('update-dismiss')!.click()
    await settle()
    expect(view.find('update-banner')).toBeNull()
    await vi.advanceTimersByTimeAsync(SIX_HOURS)
    await settle()
    expect(host.callsOf('plugin:updater|check')).toHaveLength(2)
    expect(view.find('update-banner')).not.toBeNull()
  })

  it('walks an update from check to restart, showing the download’s progress', async () => {
    const { host, finish, view } = await installing()
    expect(view.text('update-title')).toBe('Installing update…')
    expect(view.text('update-subtitle')).toBe('Preparing the download…')
    expect(view.find('update-dismiss')).toBeNull()
    expect(view.find('update-progress')!.style.width).toBe('4%')

    host.emit('updater://progress', { event: 'Started', data: { contentLength: 1000 } })
    host.emit('updater://progress', { event: 'Progress', data: { chunkLength: 250 } })
    await settle()
    expect(view.text('update-subtitle')).toBe('Downloading… 25%')
    expect(view.find('update-progress')!.style.width).toBe('25%')
    host.emit('updater://progress', { event: 'Progress', data: { chunkLength: 750 } })
    host.emit('updater://progress', { event: 'Finished' })
    finish()
    await settle()
    expect(host.commandNames().slice(-2)).toEqual(['plugin:updater|download_and_install', 'plugin:process|restart'])
    expect(view.text('update-subtitle')).toBe('Downloading… 100%')
  })

  it('a download of unknown length shows preparing throughout, then restarts', async () => {
    const { host, finish, view } = await installing()
    host.emit('updater://progress', { event: 'Started', data: { contentLength: null } })
    host.emit('updater://progress', { event: 'Progress', data: { chunkLength: 4096 } })
    await settle()
    expect(view.text('update-subtitle')).toBe('Preparing the download…')
    finish()
    await settle()
    expect(host.callsOf('plugin:process|restart')).toHaveLength(1)
  })

  it('a failed install keeps the program running and offers the download, in the system browser or else a new window', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { host, finish, view } = await installing()
    finish("the update's signature is not valid: wrong key")
    await settle()
    expect(view.text('update-title')).toBe('Update available')
    expect(view.text('update-subtitle')).toBe("The update couldn't be installed. You can download it instead.")
    expect(view.find('update-now')).toBeNull()
    expect(host.callsOf('plugin:process|restart')).toEqual([])

    view.find('update-download')!.click()
    await settle()
    expect(host.callsOf('plugin:shell|open')).toEqual([{ path: settings.installerUrl }])
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null)
    host.failing.set('plugin:shell|open', 'plugin:shell|open: no handler')
    view.find('update-download')!.click()
    await settle()
    expect(opened).toHaveBeenCalledWith(settings.installerUrl, '_blank', 'noopener,noreferrer')
  })

  it.each([
    [{ version: '0.5.600', body: null }, null, 'Version 0.5.600 is ready to install'],
    [null, "You're on the latest version.", null],
    ['fail', "Couldn't check for updates. Try again later.", null],
  ])('the menu’s check finding %j tells the user', async (found, notice, cardLine) => {
    vi.useFakeTimers()
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const host = new FakeHost({
      'plugin:updater|check': () => {
        if (found === 'fail') throw 'the update manifest could not be fetched: status 503'
        return found
      },
    })
    const { view, updater } = await mountBanner(host)
    mounted = view
    await updater.checkForUpdateFromMenu()
    await settle()
    if (cardLine) expect(view.text('update-subtitle')).toBe(cardLine)
    else expect(view.find('update-banner')).toBeNull()
    if (notice) await vi.waitFor(() => expect(document.body.textContent).toContain(notice))
  })
})
