// A live screencast of a server-side browser: JPEG frames over a WebSocket,
// drawn on a canvas, and (for sessions that take it) the user's input sent
// back as JSON messages. Only a wss: address is opened, and the address is
// never logged: it carries the stream's token.

export const MOVE_INTERVAL_MS = 60

/** The address when it is a wss: URL that parses, else null. */
export function castAddress(url: unknown): string | null {
  if (typeof url !== 'string') return null
  try {
    const parsed = new URL(url)
    return parsed.protocol === 'wss:' ? parsed.href : null
  } catch {
    return null
  }
}

export interface CastOptions {
  canvas: () => HTMLCanvasElement | null
  /** The first frame is on the canvas. */
  onFirstFrame?: () => void
  onClose?: () => void
}

export interface CastHandle {
  send(message: Record<string, unknown>): void
  close(): void
  readonly isOpen: boolean
}

/**
 * Opens the stream and draws its frames. A frame that arrives while the one
 * before is still decoding replaces any frame waiting, and a decoded picture
 * not yet drawn is replaced by a newer one, so a slow page shows the newest
 * picture instead of falling behind. The next frame decodes while the last
 * waits for the render, so the two costs do not add up.
 */
export function openScreencast(url: string, options: CastOptions): CastHandle | null {
  const address = castAddress(url)
  if (!address) return null
  const socket = new WebSocket(address)
  socket.binaryType = 'arraybuffer'
  let closed = false
  let shown = false
  let decoding = false
  let waiting: ArrayBuffer | null = null
  let ready: { image: HTMLImageElement; src: string } | null = null
  let paintRequested = false

  const paint = () => {
    paintRequested = false
    const picture = ready
    ready = null
    if (!picture) return
    const canvas = options.canvas()
    if (!closed && canvas) {
      const { image } = picture
      if (canvas.width !== image.naturalWidth) canvas.width = image.naturalWidth
      if (canvas.height !== image.naturalHeight) canvas.height = image.naturalHeight
      canvas.getContext('2d')?.drawImage(image, 0, 0)
      if (!shown) {
        shown = true
        options.onFirstFrame?.()
      }
    }
    URL.revokeObjectURL(picture.src)
  }

  const decode = (bytes: ArrayBuffer) => {
    decoding = true
    const src = URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }))
    const image = new Image()
    const next = () => {
      decoding = false
      const later = waiting
      waiting = null
      if (later && !closed) decode(later)
    }
    image.onload = () => {
      if (ready) URL.revokeObjectURL(ready.src)
      ready = { image, src }
      if (!paintRequested) {
        paintRequested = true
        requestAnimationFrame(paint)
      }
      next()
    }
    image.onerror = () => {
      URL.revokeObjectURL(src)
      next()
    }
    image.src = src
  }

  socket.onmessage = (event) => {
    if (closed || !(event.data instanceof ArrayBuffer)) return
    if (decoding) waiting = event.data
    else decode(event.data)
  }
  socket.onclose = () => {
    if (closed) return
    closed = true
    options.onClose?.()
  }
  return {
    send(message) {
      if (!closed && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message))
    },
    close() {
      closed = true
      waiting = null
      if (ready) URL.revokeObjectURL(ready.src)
      ready = null
      socket.close()
    },
    get isOpen() {
      return !closed && socket.readyState === WebSocket.OPEN
    },
  }
}

/** Canvas pixels of a pointer event: its offset scaled from the displayed size. */
export function canvasPoint(canvas: HTMLCanvasElement, event: { clientX: number; clientY: number }): { x: number; y: number } {
  const box = canvas.getBoundingClientRect()
  const sx = box.width ? canvas.width / box.width : 1
  const sy = box.height ? canvas.height / box.height : 1
  return { x: Math.round((event.clientX - box.left) * sx), y: Math.round((event.clientY - box.top) * sy) }
}

/** The message for a key press: one character as text, anything else as a key. */
export function keyMessage(event: { key: string; code: string; keyCode: number }): Record<string, unknown> {
  return [...event.key].length === 1
    ? { type: 'text', text: event.key }
    : { type: 'key', key: event.key, code: event.code, keyCode: event.keyCode }
}

/** Sends the canvas's clicks, moves (one per 60 ms), wheels and keys to the stream; returns the detach. */
export function sendCanvasInput(canvas: HTMLCanvasElement, cast: () => CastHandle | null): () => void {
  let lastMove = 0
  const onClick = (e: MouseEvent) => cast()?.send({ type: 'click', ...canvasPoint(canvas, e) })
  const onMove = (e: MouseEvent) => {
    const now = performance.now()
    if (now - lastMove < MOVE_INTERVAL_MS) return
    lastMove = now
    cast()?.send({ type: 'mousemove', ...canvasPoint(canvas, e) })
  }
  const onWheel = (e: WheelEvent) => {
    e.preventDefault()
    cast()?.send({ type: 'wheel', x: 0, y: 0, deltaX: e.deltaX, deltaY: e.deltaY })
  }
  const onKey = (e: KeyboardEvent) => {
    e.preventDefault()
    cast()?.send(keyMessage(e))
  }
  canvas.addEventListener('click', onClick)
  canvas.addEventListener('mousemove', onMove)
  canvas.addEventListener('wheel', onWheel, { passive: false })
  canvas.addEventListener('keydown', onKey)
  return () => {
    canvas.removeEventListener('click', onClick)
    canvas.removeEventListener('mousemove', onMove)
    canvas.removeEventListener('wheel', onWheel)
    canvas.removeEventListener('keydown', onKey)
  }
}
