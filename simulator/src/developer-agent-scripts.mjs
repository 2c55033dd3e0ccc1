// The developer agent's answers, as event-stream scripts. Each step is a chunk
// of bytes sent after a pause. "full" carries every side event once; the
// others frame the same lines differently or fail.

const enc = (text) => Buffer.from(text, 'utf8');

/** The brief the side events of "full" name. */
export const AGENT_BRIEF_ID = 31;

export const FULL_BALANCE = { balance_usd_cents: 1234, balance_local: 9.87, currency_symbol: '£' };

const FULL = [
  'data: {"text":"Looking at your brief"}\n',
  'event: brief_updated\n',
  `data: {"brief_id":${AGENT_BRIEF_ID}}\n`,
  '\n',
  'event: readiness\n',
  'data: {"ready":true,"missing":[]}\n',
  'event: balance\n',
  `data: ${JSON.stringify(FULL_BALANCE)}\n`,
  'event: step_navigate\n',
  'data: {"direction":"next"}\n',
  'data: {"text":" — moving on."}\n',
];

/** The reply the scripts that end well leave, as the agent stores it. */
export const AGENT_REPLY = 'Looking at your brief — moving on.';

export const AGENT_ERROR = 'The agent could not reach the build service.';

const ERROR_EVENT = [
  'data: {"text":"Starting on it"}\n',
  'event: error\n',
  `data: {"message":"${AGENT_ERROR}"}\n`,
  'data: {"text":" and more"}\n',
];

const STREAM_HEADERS = {
  'Content-Type': 'text/event-stream; charset=utf-8',
  'Cache-Control': 'no-cache',
  'X-Accel-Buffering': 'no',
};

// Cut right after an "event:" line, so its data comes in the next chunk, and
// again inside a "data: " line.
function splitEvent() {
  const wire = enc(FULL.join(''));
  const cuts = [wire.indexOf(enc('data: {"brief_id"')), wire.indexOf(enc('"ready":true')), wire.indexOf(enc('data: {"direction"')) + 3];
  const chunks = [];
  let from = 0;
  for (const at of cuts) {
    chunks.push(wire.subarray(from, at));
    from = at;
  }
  chunks.push(wire.subarray(from));
  return chunks.map((bytes) => ({ bytes, delayMs: 40 }));
}

/**
 * @returns {{status, headers?, steps?: {bytes, delayMs}[], body?, balance?, reply?}}
 */
export function developerAgentScript(name) {
  switch (name) {
    case 'full':
      return {
        status: 200,
        headers: STREAM_HEADERS,
        steps: [{ bytes: enc(FULL.join('')), delayMs: 0 }],
        balance: FULL_BALANCE,
        reply: AGENT_REPLY,
      };
    case 'crlf':
      return {
        status: 200,
        headers: STREAM_HEADERS,
        steps: [{ bytes: enc(FULL.join('').replaceAll('\n', '\r\n')), delayMs: 0 }],
        balance: FULL_BALANCE,
        reply: AGENT_REPLY,
      };
    case 'split-event':
      return { status: 200, headers: STREAM_HEADERS, steps: splitEvent(), balance: FULL_BALANCE, reply: AGENT_REPLY };
    case 'error-event':
      return { status: 200, headers: STREAM_HEADERS, steps: [{ bytes: enc(ERROR_EVENT.join('')), delayMs: 0 }], reply: AGENT_ERROR };
    case 'status-402':
      return { status: 402, body: { message: 'Not enough credit.', requires_topup: true, balance_usd_cents: 0 } };
    default:
      return null;
  }
}

export const DEVELOPER_AGENT_SCRIPTS = ['full', 'crlf', 'split-event', 'error-event', 'status-402'];
