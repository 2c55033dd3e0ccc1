// The one reader of the workspace's event streams (the build planner's chat and
// the developer agent). Bytes are decoded as they come, so a character cut
// between two chunks survives; lines end at LF, with one CR before it dropped;
// "data:" is taken with or without its space. An "event:" line names the next
// data line only. Lines that are not JSON, comments and blank lines are skipped.

export interface StreamEvent {
  /** The name of the "event:" line just before, or null. */
  event: string | null
  data: unknown
}

export interface LineReader {
  push(chunk: Uint8Array): void
  /** The stream ended normally: a last line without its LF still counts. */
  end(): void
}

export function createLineReader(onEvent: (event: StreamEvent) => void): LineReader {
  const decoder = new TextDecoder('utf-8')
  let pending = ''
  let name: string | null = null

  function line(raw: string): void {
    const text = raw.endsWith('\r') ? raw.slice(0, -1) : raw
    if (text.startsWith('event:')) {
      name = text.slice('event:'.length).trim() || null
      return
    }
    if (!text.startsWith('data:')) return
    const payload = text.slice(text.startsWith('data: ') ? 'data: '.length : 'data:'.length)
    const event = name
    name = null
    let data: unknown
    try {
      data = JSON.parse(payload)
    } catch {
      return
    }
    onEvent({ event, data })
  }

  function take(text: string): void {
    pending += text
    let at = pending.indexOf('\n')
    while (at >= 0) {
      line(pending.slice(0, at))
      pending = pending.slice(at + 1)
      at = pending.indexOf('\n')
    }
  }

  return {
    push: (chunk) => take(decoder.decode(chunk, { stream: true })),
    end: () => {
      take(decoder.decode())
      if (pending !== '') line(pending)
      pending = ''
    },
  }
}

/**
 * Reads a response body to its end. A connection that drops throws, and the
 * line it cut is dropped with it; an abort ends the read the same way.
 */
export async function readEventStream(body: ReadableStream<Uint8Array>, onEvent: (event: StreamEvent) => void): Promise<void> {
  const reader = body.getReader()
  const lines = createLineReader(onEvent)
  try {
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      if (value) lines.push(value)
    }
  } finally {
    reader.releaseLock()
  }
  lines.end()
}
