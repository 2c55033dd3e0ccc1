// CORS for the app's own origins: the desktop shell's custom scheme and the
// dev and preview servers a test browser loads the page from.

export const DEFAULT_ORIGINS = Object.freeze([
  'vask-app://app',
  'http://localhost:5174',
  'http://127.0.0.1:5174',
  'http://localhost:4173',
  'http://127.0.0.1:4173',
]);

export const ALLOWED_HEADERS = Object.freeze([
  'Authorization',
  'Content-Type',
  'Accept',
  'X-VASK-Client',
  'X-Requested-With',
  'X-Socket-ID',
  'If-Match',
  'X-XSRF-TOKEN',
]);

const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE, OPTIONS';

export function makeCors(extraOrigins = []) {
  const allowed = new Set([...DEFAULT_ORIGINS, ...extraOrigins].map((o) => o.toLowerCase()));

  const isAllowed = (origin) => typeof origin === 'string' && allowed.has(origin.toLowerCase());

  /** Headers every answer carries; empty for a missing or foreign origin. */
  function headersFor(origin) {
    const headers = { Vary: 'Origin' };
    if (!isAllowed(origin)) return headers;
    headers['Access-Control-Allow-Origin'] = origin;
    headers['Access-Control-Expose-Headers'] = 'ETag';
    return headers;
  }

  /**
   * Answers a preflight. A foreign origin gets 403 without allow headers, so the
   * browser blocks the call instead of the simulator quietly accepting it.
   */
  function preflight(req, res) {
    const origin = req.headers.origin;
    if (!isAllowed(origin)) {
      res.writeHead(403, { Vary: 'Origin', 'Content-Length': 0 });
      return res.end();
    }
    res.writeHead(204, {
      ...headersFor(origin),
      'Access-Control-Allow-Methods': ALLOWED_METHODS,
      'Access-Control-Allow-Headers': ALLOWED_HEADERS.join(', '),
      'Access-Control-Max-Age': '600',
      Vary: 'Origin, Access-Control-Request-Method, Access-Control-Request-Headers',
      'Content-Length': 0,
    });
    return res.end();
  }

  const isPreflight = (req) => req.method === 'OPTIONS' && req.headers['access-control-request-method'] !== undefined;

  return { isAllowed, headersFor, preflight, isPreflight, origins: [...allowed] };
}
