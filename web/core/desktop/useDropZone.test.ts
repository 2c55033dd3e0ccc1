// The drop zone against the fake host: the hit test by position, files read
// back from the host, folders refused, and HTML5 drops of a plain browser.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, ref } from 'vue'
import { FakeHost } from '../testing/fakeHost'

afterEach(() => {
  FakeHost.uninstall()
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

async function mountZone(host: FakeHost | null) {
  FakeHost.uninstall()
  host?.install()
  vi.resetModules()
  const { useDropZone } = await import('./useDropZone')
  const received: string[][] = []
  const refused: string[] = []
  const enabled = ref(true)
  const zone = ref<HTMLElement | null>(null)
  const nested = ref<HTMLElement | null>(null)
  const app = createApp(
    defineComponent({
      setup() {
        useDropZone(zone, {
          onFiles: (files) => void received.push(files.map((f) => `${f.name}:${f.type}:${f.size}`)),
          onRefused: (reason) => void refused.push(reason),
          enabled: () => enabled.value,
          inner: () => nested.value,
        })
        return () => h('div', { ref: zone, 'data-zone': '' }, [h('p', 'inside'), h('aside', { ref: nested }, [h('em', 'nested')])])
      },
    }),
  )
  const root = document.createElement('div')
  document.body.appendChild(root)
  app.mount(root)
  return { received, refused, enabled, zone, nested, unmount: () => app.unmount() }
}

describe('drop zone', () => {
  it('takes a desktop drop only where its position falls on the zone, reading each path from the host', async () => {
    const host = new FakeHost()
    const { received, refused, zone, unmount } = await mountZone(host)
    await vi.waitFor(() => expect(host.listenerCount('window:drag-drop')).toBe(1))
    const outside = document.createElement('div')
    document.body.appendChild(outside)
    vi.spyOn(document, 'elementFromPoint').mockImplementation((x) => (x < 100 ? zone.value!.querySelector('p') : outside))
    const served: string[] = []
    vi.stubGlobal('fetch', async (address: string) => {
      served.push(address)
      const path = decodeURIComponent(address.split('path=')[1])
      if (path.endsWith('/Photos')) return new Response('folder', { status: 422 })
      if (path.endsWith('gone.txt')) return new Response('', { status: 404 })
      return new Response(`bytes of ${path}`)
    })
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})

    host.emit('window:drag-drop', { paths: ['/home/u/a b.pdf'], position: { x: 500, y: 10 } })
    await new Promise((r) => setTimeout(r, 0))
    expect([served, received]).toEqual([[], []])

    host.emit('window:drag-drop', {
      paths: ['/home/u/a b.pdf', '/home/u/Überblick.CSV', '/home/u/Photos', '/home/u/gone.txt'],
      position: { x: 50, y: 10 },
    })
    await vi.waitFor(() => expect(received).toHaveLength(1))
    expect(served[0]).toBe('/__dropped?path=%2Fhome%2Fu%2Fa%20b.pdf')
    expect(received[0]).toEqual(['a b.pdf:application/pdf:24', 'Überblick.CSV:text/csv:31'])
    expect(refused).toEqual(['folder'])
    expect(warn).toHaveBeenCalledWith('1 dropped file(s) could not be read')
    unmount()
    expect(host.listenerCount('window:drag-drop')).toBe(0)
  })

  it('takes HTML5 file drops, never a folder, and nothing while disabled', async () => {
    const { received, refused, enabled, zone } = await mountZone(null)
    const drop = (entries: { name: string; dir?: boolean }[]) => {
      const files = entries.map((e) => new File(['x'], e.name, { type: 'text/plain' }))
      const event = new Event('drop', { bubbles: true, cancelable: true }) as DragEvent
      Object.defineProperty(event, 'dataTransfer', {
        value: { types: ['Files'], files, items: entries.map((e) => ({ webkitGetAsEntry: () => ({ isDirectory: !!e.dir }) })) },
      })
      zone.value!.dispatchEvent(event)
      return event.defaultPrevented
    }
    expect(drop([{ name: 'one.txt' }, { name: 'Folder', dir: true }])).toBe(true)
    await vi.waitFor(() => expect(received).toEqual([['one.txt:text/plain:1']]))
    expect(refused).toEqual(['folder'])
    enabled.value = false
    drop([{ name: 'two.txt' }])
    await new Promise((r) => setTimeout(r, 0))
    expect(received).toHaveLength(1)
  })

  it('leaves drops over a nested zone to that zone, from the desktop and in the page', async () => {
    const host = new FakeHost()
    const { received, nested } = await mountZone(host)
    await vi.waitFor(() => expect(host.listenerCount('window:drag-drop')).toBe(1))
    vi.spyOn(document, 'elementFromPoint').mockImplementation((x) =>
      x < 100 ? nested.value!.querySelector('em') : nested.value!.parentElement!.querySelector('p'),
    )
    const served: string[] = []
    vi.stubGlobal('fetch', async (address: string) => {
      served.push(address)
      return new Response('bytes')
    })
    host.emit('window:drag-drop', { paths: ['/home/u/inner.txt'], position: { x: 10, y: 10 } })
    const event = new Event('drop', { bubbles: true, cancelable: true }) as DragEvent
    Object.defineProperty(event, 'dataTransfer', {
      value: { types: ['Files'], files: [new File(['x'], 'page.txt', { type: 'text/plain' })], items: [] },
    })
    nested.value!.querySelector('em')!.dispatchEvent(event)
    host.emit('window:drag-drop', { paths: ['/home/u/outer.txt'], position: { x: 500, y: 10 } })
    await vi.waitFor(() => expect(received).toEqual([['outer.txt:text/plain:5']]))
    expect(served).toEqual(['/__dropped?path=%2Fhome%2Fu%2Fouter.txt'])
  })
})
