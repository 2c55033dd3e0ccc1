// The build planner's chat answers, as event-stream scripts. Each step is a
// chunk of bytes sent after a pause; a script may also answer an error status,
// drop the connection or never end. "split" cuts the stream inside a word and
// between the bytes of "☕", the way a network may.

const enc = (text) => Buffer.from(text, 'utf8');

const LINES = [
  'data: {"type":"text","text":"Here is the plan. Go make a cuppa ☕"}\n',
  '\n',
  'data: {"type":"text","text":" done.<!--PM_READINESS:{\\"ready\\":true}-->"}\n',
  'data: not json\n',
  'event: ignored\n',
  'data: {"type":"strip_signal"}\n',
  'data: {"type":"done"}\n',
];

/** The plain text the scripts above end in, as the planner stores it. */
export const PLANNER_REPLY = 'Here is the plan. Go make a cuppa ☕ done.';

function split() {
  const wire = enc(LINES.join(''));
  const cuts = [wire.indexOf(enc('an. Go')), wire.indexOf(0x95), wire.indexOf(enc('data: not')) - 4];
  const chunks = [];
  let from = 0;
  for (const at of cuts) {
    chunks.push(wire.subarray(from, at));
    from = at;
  }
  chunks.push(wire.subarray(from));
  return chunks.map((bytes) => ({ bytes, delayMs: 40 }));
}

// 5,000 text events of 40 characters (200 KB of text), 100 events a write.
function bench() {
  const steps = [];
  for (let i = 0; i < 50; i++) {
    const lines = Array.from(
      { length: 100 },
      (_, j) => `data: {"type":"text","text":"${`${String(i * 100 + j).padStart(4, '0')} `.repeat(8)}"}\n`,
    );
    steps.push({ bytes: enc(lines.join('')), delayMs: 0 });
  }
  steps.push({ bytes: enc('data: {"type":"done"}\n'), delayMs: 0 });
  return steps;
}

const STREAM_HEADERS = {
  'Content-Type': 'text/event-stream; charset=utf-8',
  'Cache-Control': 'no-cache',
  'X-Accel-Buffering': 'no',
};

/**
 * @returns {{status, headers, steps: {bytes, delayMs}[], end: 'close'|'drop'|'hold', body?}}
 */
export function planChatScript(name) {
  switch (name) {
    case 'split':
      return { status: 200, headers: STREAM_HEADERS, steps: split(), end: 'close' };
    case 'crlf':
      return {
        status: 200,
        headers: STREAM_HEADERS,
        steps: [{ bytes: enc(LINES.join('').replaceAll('\n', '\r\n')), delayMs: 0 }],
        end: 'close',
      };
    case 'slow':
      return { status: 200, headers: STREAM_HEADERS, steps: LINES.map((l) => ({ bytes: enc(l), delayMs: 500 })), end: 'close' };
    case 'drop':
      return {
        status: 200,
        headers: STREAM_HEADERS,
        steps: [{ bytes: enc('data: {"type":"text","text":"Half"}\ndata: {"type":"text","te'), delayMs: 0 }],
        end: 'drop',
      };
    case 'never-ends':
      return {
        status: 200,
        headers: STREAM_HEADERS,
        steps: [{ bytes: enc('data: {"type":"text","text":"Thinking"}\n'), delayMs: 0 }],
        end: 'hold',
      };
    case 'wrong-type':
      return {
        status: 200,
        headers: { ...STREAM_HEADERS, 'Content-Type': 'text/plain; charset=utf-8' },
        steps: [{ bytes: enc(LINES.join('')), delayMs: 0 }],
        end: 'close',
      };
    case 'bench':
      return { status: 200, headers: STREAM_HEADERS, steps: bench(), end: 'close' };
    case 'status-500':
      return { status: 500, body: { message: 'Server Error' } };
    case 'status-402':
      return { status: 402, body: { message: 'Not enough credit.', requires_topup: true, balance_usd_cents: 0 } };
    default:
      return null;
  }
}

export const PLAN_CHAT_SCRIPTS = ['bench', 'split', 'crlf', 'slow', 'drop', 'never-ends', 'wrong-type', 'status-500', 'status-402'];
