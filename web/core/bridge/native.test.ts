import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

type Native = typeof import('./native')

async function loadBridge(host?: FakeHost): Promise<Native> {
  FakeHost.uninstall()
  host?.install()
  vi.resetModules()
  return import('./native')
}

afterEach(() => {
  FakeHost.uninstall()
  vi.restoreAllMocks()
})

describe('outside the desktop shell', () => {
  it('is not the desktop and never reaches a bridge, whatever is called', async () => {
    const native = await loadBridge()
    // A bridge that appears after load must not change the answer.
    const late = new FakeHost().install()
    expect(native.isDesktop).toBe(false)

    await expect(native.invoke('get_system_info')).rejects.toBeInstanceOf(native.NotInDesktopError)
    await native.setMenuVisible(true)
    expect(await native.runningFromDmg()).toBe(false)
    expect(await native.notificationPermissionGranted()).toBe(false)
    const stop = await native.listen('menu:new-chat', () => {})
    stop()
    expect(late.calls).toEqual([])
    expect(late.listenerCount('menu:new-chat')).toBe(0)
  })

  it('opens addresses in a new browser tab', async () => {
    const native = await loadBridge()
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    await native.openUrl('https://acme.test/login?desktop=osx')
    expect(open).toHaveBeenCalledWith('https://acme.test/login?desktop=osx', '_blank', 'noopener,noreferrer')
  })
})

describe('inside the desktop shell', () => {
  it('passes one object of named arguments and the host’s answer', async () => {
    const host = new FakeHost()
    const native = await loadBridge(host)
    expect(native.isDesktop).toBe(true)

    expect(await native.getSystemInfo()).toEqual({ os: 'linux', arch: 'x86_64', version: '0.5.65' })
    await native.runCommandStream('/bin/zsh', ['-c', 'ls']).catch(() => {})
    await native.currentWindow.setMinSize({ width: 400, height: 500 })
    await native.openUrl('https://acme.test/login?desktop=osx')
    await native.credentialSet('acme.test', 's3cret')
    expect(await native.credentialGet('acme.test')).toBe('s3cret')
    expect(await native.credentialGet('other.test')).toBeNull()

    expect(host.calls).toEqual([
      { cmd: 'get_system_info', args: {} },
      { cmd: 'run_command_stream', args: { command: '/bin/zsh', args: ['-c', 'ls'], cwd: null } },
      { cmd: 'plugin:window|set_min_size', args: { width: 400, height: 500 } },
      { cmd: 'plugin:shell|open', args: { path: 'https://acme.test/login?desktop=osx' } },
      { cmd: 'credential_set', args: { account: 'acme.test', secret: 's3cret' } },
      { cmd: 'credential_get', args: { account: 'acme.test' } },
      { cmd: 'credential_get', args: { account: 'other.test' } },
    ])
  })

  it('rejects with the host’s message string', async () => {
    const host = new FakeHost()
    const native = await loadBridge(host)
    await expect(native.invoke('not_a_command')).rejects.toBe('Command not_a_command not allowed by ACL')
    host.failing.set('list_directory', 'list_directory: /nope: No such file or directory')
    const failure = await native.listDirectory('/nope').catch((e: unknown) => e)
    expect(native.nativeErrorMessage(failure)).toBe('list_directory: /nope: No such file or directory')
  })

  it('delivers events until the returned function stops them, and stops only once', async () => {
    const host = new FakeHost()
    const native = await loadBridge(host)
    const chunks: string[] = []
    const stop = await native.onShellStdout((chunk) => chunks.push(chunk))
    host.emit('shell:stdout', 'hello\n')
    host.emit('shell:stderr', 'ignored')
    stop()
    stop()
    host.emit('shell:stdout', 'late')
    expect(chunks).toEqual(['hello\n'])
    expect(host.listenerCount('shell:stdout')).toBe(0)
  })

  it('swallows a failed menu-bar call with a warning', async () => {
    const host = new FakeHost()
    const native = await loadBridge(host)
    host.failing.set('set_menu_visible', 'set_menu_visible: no menu bar')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    await expect(native.setMenuVisible(true)).resolves.toBeUndefined()
    expect(host.callsOf('set_menu_visible')).toEqual([{ visible: true }])
    expect(warn).toHaveBeenCalledWith('set_menu_visible failed', 'set_menu_visible: no menu bar')
  })

  it('asks the disk-image question through the global API object and reads a failure as no', async () => {
    const host = new FakeHost({ running_from_dmg: () => true })
    const native = await loadBridge(host)
    const invoke = vi.spyOn(window.__VASK__!.core, 'invoke')
    expect(await native.runningFromDmg()).toBe(true)
    expect(invoke).toHaveBeenCalledWith('running_from_dmg', {})
    host.failing.set('running_from_dmg', 'boom')
    expect(await native.runningFromDmg()).toBe(false)
  })

  it('reports update progress from the host’s events and stops listening afterwards', async () => {
    const host = new FakeHost({
      'plugin:updater|download_and_install': (_args, h) => {
        h.emit('updater://progress', { event: 'Started', data: { contentLength: 10 } })
        h.emit('updater://progress', { event: 'Progress', data: { chunkLength: 4 } })
        h.emit('updater://progress', { event: 'Finished' })
        return null
      },
    })
    const native = await loadBridge(host)
    const seen: string[] = []
    await native.downloadAndInstall((p) => seen.push(p.event))
    expect(seen).toEqual(['Started', 'Progress', 'Finished'])
    expect(host.listenerCount('updater://progress')).toBe(0)
  })

  it('reads and writes a store file, which reaches disk only on save', async () => {
    const host = new FakeHost()
    const native = await loadBridge(host)
    const store = new native.ShellStore('workspaces.json')
    await store.load()
    await store.set('lastActiveWorkspace', 'acme.test')
    expect(await store.get('lastActiveWorkspace')).toBe('acme.test')
    expect(await store.get('missing')).toBeNull()
    expect(host.savedFiles.get('workspaces.json')).toBeUndefined()
    await store.save()
    expect(host.savedFiles.get('workspaces.json')).toEqual({ lastActiveWorkspace: 'acme.test' })
    expect(await store.delete('lastActiveWorkspace')).toBe(true)
  })
})
