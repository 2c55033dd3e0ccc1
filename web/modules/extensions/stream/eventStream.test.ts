// The event-stream reader over bodies cut the ways a network cuts them.
import { describe, expect, it } from 'vitest'
import { readEventStream, type StreamEvent } from './eventStream'

const bytes = (text: string) => new TextEncoder().encode(text)

/** A body of the given chunks; a trailing Error drops the connection there. */
function body(chunks: (string | Uint8Array | Error)[]): ReadableStream<Uint8Array> {
  let i = 0
  return new ReadableStream({
    pull(controller) {
      if (i >= chunks.length) return controller.close()
      const chunk = chunks[i++]
      if (chunk instanceof Error) return controller.error(chunk)
      controller.enqueue(typeof chunk === 'string' ? bytes(chunk) : chunk)
    },
  })
}

async function read(chunks: (string | Uint8Array | Error)[]): Promise<StreamEvent[]> {
  const events: StreamEvent[] = []
  await readEventStream(body(chunks), (e) => events.push(e))
  return events
}

const coffee = bytes('data: {"text":"cuppa ☕"}\n')
const cut = coffee.indexOf(0x98)

describe('the event-stream reader', () => {
  it.each([
    ['a cut inside "data: "', ['da', 'ta: {"text":"a"}\n'], [{ event: null, data: { text: 'a' } }]],
    ['a cut inside a character', [coffee.slice(0, cut), coffee.slice(cut)], [{ event: null, data: { text: 'cuppa ☕' } }]],
    [
      'a cut between "event:" and its data',
      ['event: brief_updated\n', 'data: {"brief_id":31}\n', 'data: {"text":"x"}\n'],
      [
        { event: 'brief_updated', data: { brief_id: 31 } },
        { event: null, data: { text: 'x' } },
      ],
    ],
    ['CRLF framing', ['event: readiness\r\ndata: {"ready":true}\r\n\r\n'], [{ event: 'readiness', data: { ready: true } }]],
    ['"data:" without its space', ['data:{"type":"done"}\n'], [{ event: null, data: { type: 'done' } }]],
    ['junk, comments and blank lines', ['data: not json\n: a comment\n\nretry: 10\ndata: {"n":1}\n'], [{ event: null, data: { n: 1 } }]],
    ['an empty stream', [], []],
    [
      'a last line without its LF',
      ['data: {"n":1}\ndata: {"n":2}'],
      [
        { event: null, data: { n: 1 } },
        { event: null, data: { n: 2 } },
      ],
    ],
  ])('%s', async (_case, chunks, expected) => {
    expect(await read(chunks)).toEqual(expected)
  })

  it('reads the planner example to its message, cut where the simulator cuts it', async () => {
    const wire = bytes(
      'data: {"type":"text","text":"Here is the plan. Go make a cuppa ☕"}\n\n' +
        'data: {"type":"text","text":" done."}\ndata: not json\nevent: ignored\ndata: {"type":"strip_signal"}\ndata: {"type":"done"}\n',
    )
    // "pl|an", and between the second and third byte of the cup; the text before is ASCII.
    const at = [new TextDecoder().decode(wire).indexOf('an. Go'), wire.indexOf(0x95)]
    const events = await read([wire.slice(0, at[0]), wire.slice(at[0], at[1]), wire.slice(at[1])])
    const text = events.map((e) => (e.data as { text?: string }).text ?? '').join('')
    expect(text).toBe('Here is the plan. Go make a cuppa ☕ done.')
    expect(events.map((e) => (e.data as { type: string }).type)).toEqual(['text', 'text', 'strip_signal', 'done'])
  })

  it('drops the line a lost connection cut, keeping what came before', async () => {
    const events: StreamEvent[] = []
    const reading = readEventStream(body(['data: {"n":1}\ndata: {"n":', new TypeError('network')]), (e) => events.push(e))
    await expect(reading).rejects.toThrow('network')
    expect(events).toEqual([{ event: null, data: { n: 1 } }])
  })
})
