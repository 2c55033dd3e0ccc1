// What the workspace server was asked, for tests to read back. Bearer tokens,
// passwords, signatures and credentials never enter it: the Authorization header is kept
// only as "was one sent" and its class ("absent", "session" for a live token of a user of
// that workspace, "other" for anything else), and secret-named fields are blanked.

const SECRET_NAME = /token|password|secret|auth|signature|credential/i;
const REDACTED = '[redacted]';
const KEEP = 5000;

// Request headers worth asserting on; none of them carries a secret.
const LOGGED_HEADERS = ['accept', 'content-type', 'origin', 'x-vask-client', 'x-requested-with', 'x-socket-id'];

export function redact(value) {
  if (Array.isArray(value)) return value.map(redact);
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, SECRET_NAME.test(k) ? REDACTED : redact(v)]));
  }
  return value;
}

export function redactQuery(searchParams) {
  const out = new URLSearchParams();
  for (const [k, v] of searchParams) out.append(k, SECRET_NAME.test(k) ? REDACTED : v);
  const text = out.toString();
  return text ? `?${text}` : '';
}

// Unparsed text could hold anything, so only its size is kept.
function describeBody(body) {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') return `[${Buffer.byteLength(body)} bytes of text]`;
  return redact(body);
}

export class RequestLog {
  #entries = [];
  #seq = 0;

  /** Records one answered request; returns the stored entry. */
  add({ workspace, req, url, body, bearer, bearerClass, user, status, fault }) {
    const headers = {};
    for (const name of LOGGED_HEADERS) if (req.headers[name] !== undefined) headers[name] = req.headers[name];
    const entry = {
      seq: ++this.#seq,
      time: new Date().toISOString(),
      workspace,
      method: req.method,
      path: url.pathname,
      query: redactQuery(url.searchParams),
      headers,
      bearer,
      bearerClass: bearerClass ?? null,
      // Whether cookies came along, never their values.
      cookie: req.headers.cookie !== undefined,
      user: user ?? null,
      body: describeBody(body),
      status,
      fault: fault ?? null,
    };
    this.#entries.push(entry);
    if (this.#entries.length > KEEP) this.#entries.shift();
    return entry;
  }

  /** Entries after sequence number `since` (all when absent). */
  list({ since = 0 } = {}) {
    return this.#entries.filter((e) => e.seq > since);
  }

  clear() {
    this.#entries = [];
  }
}
