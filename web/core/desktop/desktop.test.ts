// Notifications, OAuth and file drops against the fake host bridge; each case
// loads the modules afresh, as a new page would.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick } from 'vue'
import { FakeHost } from '../testing/fakeHost'

async function load<T>(path: string, host?: FakeHost): Promise<T> {
  FakeHost.uninstall()
  host?.install()
  vi.resetModules()
  return import(/* @vite-ignore */ path) as Promise<T>
}

afterEach(() => {
  FakeHost.uninstall()
  vi.restoreAllMocks()
})

type Notifications = typeof import('./useDesktopNotifications')
type OAuth = typeof import('./useDesktopOAuth')
type Drops = typeof import('./useFileDrop')

describe('desktop notifications', () => {
  it('asks once, then sends title and body with the icon and the default sound', async () => {
    const host = new FakeHost({
      'plugin:notification|is_permission_granted': () => false,
      'plugin:notification|request_permission': () => 'granted',
      'plugin:notification|notify': () => null,
    })
    const { useDesktopNotifications } = await load<Notifications>('./useDesktopNotifications', host)
    const { notify, permissionGranted } = useDesktopNotifications()
    await Promise.all([notify('Reminder', 'Standup <in> 5 min', { icon: 'bell.png', sound: true }), notify('Second')])
    expect(permissionGranted.value).toBe(true)
    expect(host.callsOf('plugin:notification|request_permission')).toHaveLength(1)
    expect(host.callsOf('plugin:notification|notify')).toEqual([
      { title: 'Reminder', body: 'Standup <in> 5 min', icon: 'bell.png', sound: 'default' },
      { title: 'Second', body: '' },
    ])
  })

  it('after a refusal shows nothing and never asks again in the page', async () => {
    const host = new FakeHost({
      'plugin:notification|is_permission_granted': () => false,
      'plugin:notification|request_permission': () => 'denied',
      'plugin:notification|notify': () => null,
    })
    const { notify } = await load<Notifications>('./useDesktopNotifications', host)
    await notify('One')
    await notify('Two')
    expect(host.callsOf('plugin:notification|request_permission')).toHaveLength(1)
    expect(host.callsOf('plugin:notification|notify')).toEqual([])
  })

  it('a failing permission question logs and counts as refused; a failing send logs', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const refused = new FakeHost()
    refused.failing.set('plugin:notification|is_permission_granted', 'notifications: no service on the bus')
    const first = await load<Notifications>('./useDesktopNotifications', refused)
    await first.notify('x')
    expect(error).toHaveBeenCalledWith('Notification permission error:', 'notifications: no service on the bus')
    expect(first.useDesktopNotifications().permissionGranted.value).toBe(false)

    const broken = new FakeHost({ 'plugin:notification|is_permission_granted': () => true })
    broken.failing.set('plugin:notification|notify', 'notify: server went away')
    const second = await load<Notifications>('./useDesktopNotifications', broken)
    await second.notify('x')
    expect(error).toHaveBeenCalledWith('Notification send error:', 'notify: server went away')
  })

  it('outside the shell uses the browser’s notifications, silent unless asked for sound', async () => {
    const shown: Array<[string, NotificationOptions | undefined]> = []
    class BrowserNotification {
      static permission = 'default'
      static requestPermission = vi.fn(async () => 'granted')
      constructor(title: string, options?: NotificationOptions) {
        shown.push([title, options])
      }
    }
    vi.stubGlobal('Notification', BrowserNotification)
    const { notify } = await load<Notifications>('./useDesktopNotifications')
    await notify('Hi', 'there')
    await notify('Loud', '', { sound: true })
    expect(BrowserNotification.requestPermission).toHaveBeenCalledTimes(1)
    expect(shown).toEqual([
      ['Hi', { body: 'there', icon: undefined, silent: true }],
      ['Loud', { body: '', icon: undefined, silent: false }],
    ])
    vi.unstubAllGlobals()
  })
})

describe('OAuth in the system browser', () => {
  it.each([
    ['https://accounts.example.com/o/auth?client=1', 'https://accounts.example.com/o/auth?client=1&desktop=osx'],
    ['https://accounts.example.com/auth?desktop=web&x=1', 'https://accounts.example.com/auth?desktop=osx&x=1'],
    ['http://localhost:8080/cb', 'http://localhost:8080/cb?desktop=osx'],
  ])('opens %s as %s', async (address, opened) => {
    const host = new FakeHost()
    const { oauthRedirect } = await load<OAuth>('./useDesktopOAuth', host)
    await oauthRedirect(address)
    expect(host.callsOf('plugin:shell|open')).toEqual([{ path: opened }])
  })

  it.each(['', 'javascript:alert(1)', 'file:///etc/passwd', 'mailto:someone@example.com', 'https://', 'vask://connect?token=x'])(
    'does not open %j',
    async (address) => {
      vi.spyOn(console, 'warn').mockImplementation(() => {})
      const host = new FakeHost()
      const { oauthRedirect } = await load<OAuth>('./useDesktopOAuth', host)
      await oauthRedirect(address)
      expect(host.callsOf('plugin:shell|open')).toEqual([])
    },
  )

  it('logs a failure to open', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const host = new FakeHost()
    host.failing.set('plugin:shell|open', 'plugin:shell|open: no handler for https')
    const { oauthRedirect } = await load<OAuth>('./useDesktopOAuth', host)
    await oauthRedirect('https://accounts.example.com/o')
    expect(error).toHaveBeenCalledWith('OAuth open failed:', 'plugin:shell|open: no handler for https')
  })

  it('outside the shell navigates the page, but never to a script address', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const assign = vi.spyOn(window.location, 'assign').mockImplementation(() => {})
    const { oauthRedirect, isDesktop } = await load<OAuth>('./useDesktopOAuth')
    expect(isDesktop).toBe(false)
    await oauthRedirect('https://accounts.example.com/o?x=1')
    await oauthRedirect('javascript:alert(1)')
    expect(assign.mock.calls).toEqual([['https://accounts.example.com/o?x=1']])
  })
})

describe('file drops', () => {
  async function mountDrops(host: FakeHost, locked = () => false) {
    const { useFileDrop } = await load<Drops>('./useFileDrop', host)
    let drops!: ReturnType<typeof useFileDrop>
    const app = createApp(
      defineComponent({
        setup() {
          drops = useFileDrop(locked)
          return () => h('div')
        },
      }),
    )
    app.mount(document.createElement('div'))
    await vi.waitFor(() => expect(host.listenerCount('window:drag-drop')).toBe(1))
    return { drops, unmount: () => app.unmount() }
  }

  it('shows the dragging state and hands every callback the paths with their kinds', async () => {
    const host = new FakeHost()
    const { drops, unmount } = await mountDrops(host)
    const seen: unknown[] = []
    drops.onFileDrop((drop) => void seen.push(drop))
    const failing = vi.fn(() => {
      throw new Error('boom')
    })
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    drops.onFileDrop(failing)
    drops.onFileDrop((drop) => void seen.push(drop.types))

    host.emit('window:drag-enter', { paths: ['/home/u/a.png'], position: { x: 1, y: 2 } })
    expect(drops.isDragging.value).toBe(true)
    host.emit('window:drag-leave', null)
    expect(drops.isDragging.value).toBe(false)
    host.emit('window:drag-over', { paths: [], position: { x: 1, y: 2 } })
    expect(drops.isDragging.value).toBe(true)
    host.emit('window:drag-drop', {
      paths: ['/home/u/Report.PDF', '/home/u/backup.tar.gz', '/home/u/Projects', '/home/u/.bashrc', '/tmp/notes.md'],
      position: { x: 5, y: 5 },
    })
    expect(drops.isDragging.value).toBe(false)
    const types = ['pdf', 'archive', 'unknown', 'unknown', 'text']
    expect(seen).toEqual([
      { paths: ['/home/u/Report.PDF', '/home/u/backup.tar.gz', '/home/u/Projects', '/home/u/.bashrc', '/tmp/notes.md'], types },
      types,
    ])
    expect(error).toHaveBeenCalledWith('Drag-drop callback error:', expect.any(Error))

    unmount()
    await nextTick()
    expect(['window:drag-enter', 'window:drag-over', 'window:drag-drop', 'window:drag-leave'].map((e) => host.listenerCount(e))).toEqual([
      0, 0, 0, 0,
    ])
  })

  it('a drop without paths reaches no callback', async () => {
    const host = new FakeHost()
    const { drops } = await mountDrops(host)
    const callback = vi.fn()
    drops.onFileDrop(callback)
    host.emit('window:drag-drop', { paths: [], position: { x: 0, y: 0 } })
    host.emit('window:drag-drop', { position: { x: 0, y: 0 } })
    expect(callback).not.toHaveBeenCalled()
  })

  it('takes nothing while the screen is locked', async () => {
    const host = new FakeHost()
    const { drops } = await mountDrops(host, () => true)
    const callback = vi.fn()
    drops.onFileDrop(callback)
    host.emit('window:drag-enter', { paths: ['/a.png'] })
    host.emit('window:drag-drop', { paths: ['/a.png'] })
    expect(drops.isDragging.value).toBe(false)
    expect(callback).not.toHaveBeenCalled()
  })

  it('logs when the window’s drag events cannot be listened to', async () => {
    const host = new FakeHost()
    host.bridge.listen = async () => {
      throw 'listen: no such event'
    }
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { useFileDrop } = await load<Drops>('./useFileDrop', host)
    createApp(defineComponent({ setup: () => (useFileDrop(), () => h('div')) })).mount(document.createElement('div'))
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Failed to initialize drag-drop listener:', 'listen: no such event'))
  })
})
