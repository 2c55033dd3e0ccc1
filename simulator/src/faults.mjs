// Faults that tests switch on through the control plane: per-route answers
// (status, body, delay, count) and whole-server network modes.

const MAX_DELAY_MS = 120_000;
export const NETWORK_MODES = Object.freeze(['normal', 'unreachable', 'slow']);
const DEFAULT_SLOW_MS = 3000;

export class FaultRuleError extends Error {}

function globToRegex(pattern) {
  const source = pattern
    .split('*')
    .map((p) => p.replace(/[.+?^${}()|[\]\\]/g, '\\$&'))
    .join('.*');
  return new RegExp(`^${source}$`);
}

function checkDelay(value, field) {
  if (value === undefined) return 0;
  if (!Number.isInteger(value) || value < 0 || value > MAX_DELAY_MS) {
    throw new FaultRuleError(`${field} must be a whole number of milliseconds from 0 to ${MAX_DELAY_MS}`);
  }
  return value;
}

/**
 * Per-route faults. A rule matches by method (any but OPTIONS when absent, so a
 * preflight still passes and the browser sees the faulted status), path (exact,
 * "*" matches any run of characters) and workspace (all when absent). It answers
 * with `status` and `body` after `delayMs`, or only delays when no status is
 * given; it applies `count` times, or until removed when count is absent.
 */
export class Faults {
  #rules = [];
  #nextId = 1;

  add(input) {
    if (!input || typeof input !== 'object') throw new FaultRuleError('fault must be an object');
    const { method, path, workspace, status, body, headers, delayMs, count } = input;
    if (typeof path !== 'string' || !path.startsWith('/')) throw new FaultRuleError('path must start with "/"');
    if (method !== undefined && (typeof method !== 'string' || !/^[A-Za-z]+$/.test(method))) {
      throw new FaultRuleError('method must be an HTTP method name');
    }
    if (status !== undefined && (!Number.isInteger(status) || status < 200 || status > 599)) {
      throw new FaultRuleError('status must be a whole number from 200 to 599');
    }
    const delay = checkDelay(delayMs, 'delayMs');
    if (status === undefined && delay === 0) throw new FaultRuleError('a fault needs a status, a delayMs or both');
    if (count !== undefined && (!Number.isInteger(count) || count < 1)) throw new FaultRuleError('count must be a whole number above 0');
    if (headers !== undefined && (typeof headers !== 'object' || headers === null || Array.isArray(headers))) {
      throw new FaultRuleError('headers must be an object');
    }
    const rule = {
      id: this.#nextId++,
      method: method?.toUpperCase() ?? null,
      path,
      workspace: workspace ?? null,
      status: status ?? null,
      body: body === undefined ? null : body,
      headers: headers ?? {},
      delayMs: delay,
      remaining: count ?? null,
      hits: 0,
      regex: globToRegex(path),
    };
    this.#rules.push(rule);
    return describe(rule);
  }

  /** The first rule for this request, used up by one; null when none. */
  take({ workspace, method, path }) {
    const rule = this.#rules.find(
      (r) =>
        (r.method ? r.method === method : method !== 'OPTIONS') &&
        (r.workspace === null || r.workspace === workspace) &&
        r.regex.test(path),
    );
    if (!rule) return null;
    rule.hits += 1;
    if (rule.remaining !== null && --rule.remaining === 0) this.remove(rule.id);
    return describe(rule);
  }

  list() {
    return this.#rules.map(describe);
  }

  remove(id) {
    const before = this.#rules.length;
    this.#rules = this.#rules.filter((r) => r.id !== id);
    return this.#rules.length < before;
  }

  clear() {
    this.#rules = [];
  }
}

function describe({ regex: _regex, ...rest }) {
  return { ...rest, headers: { ...rest.headers } };
}

/**
 * Network modes, for every workspace or one: `unreachable` drops connections
 * (the peer sees a reset, as with a dead host), `slow` holds every answer for
 * delayMs. A workspace's own mode wins over the all-workspaces one.
 */
export class NetworkModes {
  #modes = new Map(); // workspace slug or '*' -> {mode, delayMs}

  set({ mode, delayMs, workspace }) {
    if (!NETWORK_MODES.includes(mode)) throw new FaultRuleError(`mode must be one of ${NETWORK_MODES.join(', ')}`);
    const key = workspace ?? '*';
    if (mode === 'normal') this.#modes.delete(key);
    else this.#modes.set(key, { mode, delayMs: mode === 'slow' ? checkDelay(delayMs ?? DEFAULT_SLOW_MS, 'delayMs') : 0 });
    return this.list();
  }

  for(workspace) {
    return this.#modes.get(workspace) ?? this.#modes.get('*') ?? { mode: 'normal', delayMs: 0 };
  }

  list() {
    return Object.fromEntries(this.#modes);
  }

  clear() {
    this.#modes.clear();
  }
}
