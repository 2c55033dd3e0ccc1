// The local-file browser and the desktop settings view over the fake host.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { createMemoryHistory, type Router } from 'vue-router'
import { FakeHost } from '../testing/fakeHost'

const TREE: Record<string, Array<{ name: string; is_dir: boolean; size: number }>> = {
  '/home/u': [
    { name: 'notes.txt', is_dir: false, size: 1536 },
    { name: '.cache', is_dir: true, size: 0 },
    { name: 'Projects', is_dir: true, size: 0 },
    { name: 'secret.bin', is_dir: false, size: 5 * 1024 * 1024 },
  ],
  '/home/u/Projects': [{ name: 'plan.md', is_dir: false, size: 10 }],
  '/home': [{ name: 'u', is_dir: true, size: 0 }],
}
const FILES: Record<string, string> = { '/home/u/notes.txt': 'first line\nsecond line' }

function fileHost() {
  return new FakeHost({
    get_home_dir: () => '/home/u',
    list_directory: ({ path }) => {
      const list = TREE[String(path)]
      if (!list) throw `list_directory: ${path}: No such file or directory`
      return list.map((e) => ({ ...e, path: `${path === '/' ? '' : path}/${e.name}` }))
    },
    read_local_file: ({ path }) => {
      if (String(path) in FILES) return FILES[String(path)]
      throw `read_local_file: ${path}: stream did not contain valid UTF-8`
    },
  })
}

new FakeHost().install()
const { mountView, until } = await import('../testing/mountView')
const { freshPinia } = await import('../testing/pinia')
const { createAppRouter } = await import('../router')
const { useDesktopStore } = await import('../stores/desktop')
const { unbindWorkspace } = await import('../http/globalClient')
const { default: LocalFileBrowser } = await import('./LocalFileBrowser.vue')
const { default: DesktopSettings } = await import('./DesktopSettings.vue')
const { getSystemInfo } = await import('../bridge/native')

let host: FakeHost
let router: Router
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  host = fileHost().install()
  router = createAppRouter(createMemoryHistory())
})
afterEach(() => {
  view?.unmount()
  view = null
  unbindWorkspace()
  vi.restoreAllMocks()
})

const names = () => [...document.querySelectorAll('[data-testid="files-list"] .v-list-item-title')].map((e) => e.textContent?.trim())
const item = (name: string) => view!.find(`file-${name}`)!
const dblclick = async (name: string) => {
  item(name).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
  await nextTick()
}

describe('local-file browser', () => {
  beforeEach(async () => {
    const pinia = freshPinia()
    await useDesktopStore().addWorkspace({ domain: 'acme.test', token: 'tok', name: 'Acme' })
    await router.push('/files')
    view = await mountView(LocalFileBrowser, {}, { router, pinia })
    await until(() => names().length > 0, 'the home listing')
  })

  it('opens at home without hidden entries, folders first, with file sizes', () => {
    expect(view!.text('files-folder')).toBe('/home/u')
    expect(names()).toEqual(['Projects', 'notes.txt', 'secret.bin'])
    expect(item('notes.txt').textContent).toContain('1.5 KB')
    expect(item('secret.bin').textContent).toContain('5.0 MB')
    expect(item('Projects').textContent).not.toContain('B')
  })

  it('enters a folder on double click, goes up to its parent and refreshes', async () => {
    await dblclick('Projects')
    await until(() => names().join() === 'plan.md', 'the folder')
    expect(view!.text('files-folder')).toBe('/home/u/Projects')
    view!.find('files-up')!.click()
    await until(() => view!.text('files-folder') === '/home/u', 'the parent')
    view!.find('files-up')!.click()
    await until(() => names().join() === 'u', 'the grandparent')
    TREE['/home'].push({ name: 'v', is_dir: true, size: 0 })
    view!.find('files-refresh')!.click()
    await until(() => names().join() === 'u,v', 'the refreshed list')
    TREE['/home'].pop()
  })

  it('previews a file as text, or the host’s error', async () => {
    await dblclick('notes.txt')
    await until(() => view!.find('file-preview-text'), 'the preview')
    expect(view!.find('file-preview-text')!.textContent).toBe('first line\nsecond line')
    expect(view!.text('file-preview')).toContain('notes.txt')
    await dblclick('secret.bin')
    await until(() => view!.text('file-preview-text').startsWith('Cannot preview: '), 'the failure')
    expect(view!.text('file-preview-text')).toBe('Cannot preview: read_local_file: /home/u/secret.bin: stream did not contain valid UTF-8')
  })

  it('a failed listing is logged and leaves the list as it was', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    host.failing.set('list_directory', 'list_directory: /home/u: Permission denied')
    view!.find('files-refresh')!.click()
    await until(() => error.mock.calls.length > 0, 'the log line')
    expect(error).toHaveBeenCalledWith('Failed to list directory:', 'list_directory: /home/u: Permission denied')
    expect(names()).toEqual(['Projects', 'notes.txt', 'secret.bin'])
  })
})

describe('desktop settings view', () => {
  it('without a workspace says so and still shows the system rows', async () => {
    const pinia = freshPinia()
    useDesktopStore(pinia).systemInfo = await getSystemInfo()
    await router.push('/settings')
    expect(router.currentRoute.value.name).toBe('desktop-settings')
    view = await mountView(DesktopSettings, {}, { router, pinia })
    expect(view.text('settings-no-workspace')).toBe('No workspace connected')
    expect(view.text('settings-os')).toBe('OSlinux x86_64')
    expect(view.text('settings-version')).toBe('Version0.5.65')
    expect(view.text('settings-footer')).toBe('VASK Desktop v0.5.65')
  })

  it('without system information shows dashes', async () => {
    const pinia = freshPinia()
    view = await mountView(DesktopSettings, {}, { router, pinia })
    expect(view.text('settings-os')).toBe('OS—')
    expect(view.text('settings-footer')).toBe('VASK Desktop v—')
  })

  it('shows the active workspace and disconnects it to the connect screen', async () => {
    const pinia = freshPinia()
    await useDesktopStore(pinia).addWorkspace({ domain: 'acme.test', token: 'tok', name: 'acme Works' })
    await router.push('/settings')
    view = await mountView(DesktopSettings, {}, { router, pinia })
    expect(view.find('settings-workspace')!.querySelector('.v-avatar')!.textContent!.trim()).toBe('A')
    expect(view.text('settings-workspace')).toContain('acme Works')
    expect(view.text('settings-workspace')).toContain('acme.test')
    view.find('settings-disconnect')!.click()
    await until(() => router.currentRoute.value.name === 'connect', 'the connect screen')
    expect(useDesktopStore(pinia).activeWorkspace).toBeNull()
    expect(host.keyring.get('acme.test')).toBe('tok')
  })
})
