import { afterEach, describe, expect, it, vi } from 'vitest'
import { castAddress, keyMessage, openScreencast } from './screencastSource'

describe('castAddress', () => {
  it.each([
    ['wss://127.0.0.1:8443/cast/ab/101?t=x', 'wss://127.0.0.1:8443/cast/ab/101?t=x'],
    ['ws://127.0.0.1:8443/cast/ab/101', null],
    ['https://127.0.0.1/cast', null],
    ['javascript:alert(1)', null],
    ['wss//broken', null],
    [null, null],
  ])('%j → %j', (url, want) => expect(castAddress(url)).toBe(want))
})

describe('keyMessage', () => {
  it.each([
    [
      { key: 'a', code: 'KeyA', keyCode: 65 },
      { type: 'text', text: 'a' },
    ],
    [
      { key: 'é', code: 'KeyE', keyCode: 69 },
      { type: 'text', text: 'é' },
    ],
    [
      { key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
      { type: 'key', key: 'Shift', code: 'ShiftLeft', keyCode: 16 },
    ],
    [
      { key: 'Enter', code: 'Enter', keyCode: 13 },
      { type: 'key', key: 'Enter', code: 'Enter', keyCode: 13 },
    ],
  ])('%j', (event, want) => expect(keyMessage(event)).toEqual(want))
})

describe('openScreencast', () => {
  // A stream, images and renders the test moves by hand.
  function stage() {
    const sockets: FakeSocket[] = []
    const images: FakeImage[] = []
    const renders: FrameRequestCallback[] = []
    const live = new Set<string>()
    let made = 0
    class FakeSocket {
      static OPEN = 1
      readyState = 1
      binaryType = ''
      onmessage: ((e: { data: unknown }) => void) | null = null
      onclose: (() => void) | null = null
      sent: string[] = []
      constructor(public url: string) {
        sockets.push(this)
      }
      send(text: string) {
        this.sent.push(text)
      }
      close() {}
    }
    class FakeImage {
      naturalWidth = 0
      naturalHeight = 0
      src = ''
      onload: (() => void) | null = null
      onerror: (() => void) | null = null
      constructor() {
        images.push(this)
      }
      load(width = 1280, height = 720) {
        this.naturalWidth = width
        this.naturalHeight = height
        this.onload?.()
      }
    }
    vi.stubGlobal('WebSocket', FakeSocket)
    vi.stubGlobal('Image', FakeImage)
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => renders.push(cb))
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      const src = `blob:frame-${++made}`
      live.add(src)
      return src
    })
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((src) => void live.delete(src))
    const drawn: string[] = []
    const canvas = { width: 0, height: 0, getContext: () => ({ drawImage: (image: FakeImage) => drawn.push(image.src) }) }
    const render = () => renders.splice(0).forEach((cb) => cb(0))
    const frame = () => sockets[0].onmessage?.({ data: new ArrayBuffer(4) })
    return { sockets, images, canvas: canvas as unknown as HTMLCanvasElement, drawn, live, render, frame }
  }

  afterEach(() => {
    vi.unstubAllGlobals()
    vi.restoreAllMocks()
  })

  it('opens only a wss: address; draws at the next render at the picture size and reports the first frame once', () => {
    const s = stage()
    expect(openScreencast('ws://127.0.0.1/cast', { canvas: () => s.canvas })).toBeNull()
    expect(s.sockets).toHaveLength(0)
    const onFirstFrame = vi.fn()
    openScreencast('wss://127.0.0.1/cast/ab/1?t=x', { canvas: () => s.canvas, onFirstFrame })
    s.frame()
    s.images[0].load()
    expect(s.drawn).toEqual([])
    s.render()
    s.frame()
    s.images[1].load()
    s.render()
    expect(s.drawn).toEqual(['blob:frame-1', 'blob:frame-2'])
    expect([s.canvas.width, s.canvas.height]).toEqual([1280, 720])
    expect(onFirstFrame).toHaveBeenCalledTimes(1)
    expect(s.live.size).toBe(0)
  })

  it('keeps only the newest frame while one decodes, and only the newest picture while one waits to be drawn', () => {
    const s = stage()
    openScreencast('wss://127.0.0.1/cast/ab/1?t=x', { canvas: () => s.canvas })
    // Three frames during one decode: the middle one is never decoded.
    s.frame()
    s.frame()
    s.frame()
    expect(s.images).toHaveLength(1)
    s.images[0].load()
    expect(s.images).toHaveLength(2)
    // The next one decodes before the render: it replaces the picture not yet drawn.
    s.images[1].load()
    s.render()
    expect(s.drawn).toEqual(['blob:frame-2'])
    expect(s.live.size).toBe(0)
  })

  it('draws nothing after close and releases what it held; a failed picture is released and the next decodes', () => {
    const s = stage()
    const cast = openScreencast('wss://127.0.0.1/cast/ab/1?t=x', { canvas: () => s.canvas })!
    s.frame()
    s.frame()
    s.images[0].onerror?.()
    expect(s.images).toHaveLength(2)
    s.images[1].load()
    cast.close()
    s.render()
    s.frame()
    expect(s.drawn).toEqual([])
    expect(s.images).toHaveLength(2)
    expect(s.live.size).toBe(0)
  })
})
