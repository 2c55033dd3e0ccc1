// The live picture of a server browser session: JPEG frames over a
// receive-only WebSocket. Only a wss: address that parses is opened, and
// the address is never logged: it carries the stream's one-time token.

export interface StreamEvents {
  onOpen(): void
  onFrame(bytes: ArrayBuffer): void
  onClose(): void
  onError(): void
}

export interface StreamHandle {
  /** Closes the socket; none of its events is reported after this. */
  close(): void
}

export type OpenStream = (address: string, events: StreamEvents) => StreamHandle

export function secureStreamAddress(address: unknown): string | null {
  if (typeof address !== 'string') return null
  try {
    const url = new URL(address)
    return url.protocol === 'wss:' ? url.href : null
  } catch {
    return null
  }
}

export const openWebSocketStream: OpenStream = (address, events) => {
  const socket = new WebSocket(address)
  socket.binaryType = 'arraybuffer'
  let closed = false
  socket.onopen = () => !closed && events.onOpen()
  socket.onmessage = (message) => {
    if (!closed && message.data instanceof ArrayBuffer) events.onFrame(message.data)
  }
  socket.onerror = () => !closed && events.onError()
  socket.onclose = () => {
    if (closed) return
    closed = true
    events.onClose()
  }
  return {
    close() {
      closed = true
      socket.close()
    },
  }
}

/**
 * Draws frames on a canvas at their natural size. A frame that arrives while
 * one is decoding replaces any frame waiting, so the picture never falls behind.
 */
export function canvasPainter(canvas: () => HTMLCanvasElement | null, onDrawn: () => void) {
  let decoding = false
  let waiting: ArrayBuffer | null = null
  let stopped = false
  const draw = async (bytes: ArrayBuffer) => {
    decoding = true
    try {
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }))
      const target = canvas()
      if (!stopped && target) {
        if (target.width !== bitmap.width) target.width = bitmap.width
        if (target.height !== bitmap.height) target.height = bitmap.height
        target.getContext('2d')?.drawImage(bitmap, 0, 0)
        onDrawn()
      }
      bitmap.close()
    } catch {
      // a frame that does not decode is skipped
    } finally {
      decoding = false
      const next = waiting
      waiting = null
      if (next && !stopped) void draw(next)
    }
  }
  return {
    paint(bytes: ArrayBuffer) {
      if (stopped) return
      if (decoding) waiting = bytes
      else void draw(bytes)
    },
    stop() {
      stopped = true
      waiting = null
    },
  }
}
