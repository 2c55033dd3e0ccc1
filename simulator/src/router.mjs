// The router core. Each area module registers its routes on one Router:
//
//   export function register(router) {
//     router.get('/api/things/:id', (ctx) => ({ data: ctx.store('things').find(ctx.params.id) }));
//   }
//
// A handler gets a context (see server.mjs) and returns the JSON body of a 200,
// a Reply for anything else, or throws an ApiError.

/** Who may call a route: `user` needs a valid bearer token, `optional` reads one when sent. */
export const AUTH = Object.freeze({ USER: 'user', OPTIONAL: 'optional', NONE: 'none' });

export class Reply {
  constructor(kind, status, body, headers = {}) {
    Object.assign(this, { kind, status, body, headers });
  }
  static json(status, body, headers) {
    return new Reply('json', status, body, headers);
  }
  static html(status, html, headers) {
    return new Reply('html', status, html, headers);
  }
  static redirect(location, status = 302) {
    return new Reply('redirect', status, null, { Location: location });
  }
  /**
   * A streamed answer: headers go out at once, then `write(res, signal)` sends
   * the body chunk by chunk and ends it (or drops the connection).
   */
  static stream(status, headers, write) {
    return new Reply('stream', status, write, headers);
  }
  /** A file answer: the exact bytes with their content type. */
  static bytes(status, body, contentType, headers = {}) {
    return new Reply('bytes', status, Buffer.from(body), { 'Content-Type': contentType, ...headers });
  }
}

function compile(pattern) {
  if (!pattern.startsWith('/')) throw new Error(`route pattern must start with "/": ${pattern}`);
  const names = [];
  const source = pattern
    .split('/')
    .map((part) => {
      if (part.startsWith(':')) {
        names.push(part.slice(1));
        return '([^/]+)';
      }
      // "*name" as the last part takes the rest of the path, "/" included.
      if (part.startsWith('*')) {
        names.push(part.slice(1));
        return '(.+)';
      }
      return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    })
    .join('/');
  return { regex: new RegExp(`^${source}$`), names };
}

export class Router {
  #routes = [];

  add(method, pattern, handler, { auth } = {}) {
    method = method.toUpperCase();
    if (this.#routes.some((r) => r.method === method && r.pattern === pattern)) {
      throw new Error(`route registered twice: ${method} ${pattern}`);
    }
    const defaultAuth = pattern.startsWith('/api/') || pattern.startsWith('/broadcasting/') ? AUTH.USER : AUTH.NONE;
    this.#routes.push({ method, pattern, handler, auth: auth ?? defaultAuth, ...compile(pattern) });
    return this;
  }

  get(pattern, handler, opts) {
    return this.add('GET', pattern, handler, opts);
  }
  post(pattern, handler, opts) {
    return this.add('POST', pattern, handler, opts);
  }
  put(pattern, handler, opts) {
    return this.add('PUT', pattern, handler, opts);
  }
  patch(pattern, handler, opts) {
    return this.add('PATCH', pattern, handler, opts);
  }
  delete(pattern, handler, opts) {
    return this.add('DELETE', pattern, handler, opts);
  }

  /**
   * @returns {{route, params} | {allowed: string[]} | null}
   *   a match, the methods the path does answer (for a 405), or nothing (404)
   */
  match(method, path) {
    const allowed = [];
    for (const route of this.#routes) {
      const m = route.regex.exec(path);
      if (!m) continue;
      if (route.method !== method.toUpperCase()) {
        allowed.push(route.method);
        continue;
      }
      const params = {};
      try {
        route.names.forEach((name, i) => (params[name] = decodeURIComponent(m[i + 1])));
      } catch {
        return null; // a malformed escape in the path names no resource
      }
      return { route, params };
    }
    return allowed.length ? { allowed } : null;
  }
}
