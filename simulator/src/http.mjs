// Small HTTP helpers shared by the workspace and control servers.
import { STATUS_CODES } from 'node:http';

const BODY_LIMIT = 1024 * 1024;

/** A failed answer with the workspace server's error body ({message, error, errors, error_key, code}). */
export class ApiError extends Error {
  constructor(status, body = {}) {
    super(body.message ?? STATUS_CODES[status] ?? 'Error');
    this.status = status;
    this.body = { message: this.message, ...body };
  }
}

export const unauthenticated = () => new ApiError(401, { message: 'Unauthenticated.' });

export const forbidden = (message = 'This action is unauthorized.', code = 'PERMISSION_DENIED') =>
  new ApiError(403, { message, code });

export const notFound = (message = 'Not found.') => new ApiError(404, { message });

/** 422 with per-field messages, first field's first message as the summary. */
export function invalid(errors) {
  const first = Object.values(errors)[0]?.[0] ?? 'The given data was invalid.';
  return new ApiError(422, { message: first, errors });
}

export class BodyError extends ApiError {}

/**
 * Reads the request body. JSON and form-encoded bodies are parsed; anything else
 * is kept as text. Too large or malformed bodies become 413 or 400.
 */
export async function readBody(req, limit = BODY_LIMIT) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > limit) throw new BodyError(413, { message: 'Payload too large.' });
    chunks.push(chunk);
  }
  const raw = Buffer.concat(chunks).toString('utf8');
  if (raw === '') return { raw, data: null };
  const type = String(req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  if (type === 'application/json' || type.endsWith('+json')) {
    try {
      return { raw, data: JSON.parse(raw) };
    } catch {
      throw new BodyError(400, { message: 'Malformed JSON body.' });
    }
  }
  if (type === 'application/x-www-form-urlencoded') {
    return { raw, data: Object.fromEntries(new URLSearchParams(raw)) };
  }
  return { raw, data: raw };
}

export function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body ?? null);
  res.writeHead(status, {
    ...headers,
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
  });
  res.end(text);
}

export function sendHtml(res, status, html, headers = {}) {
  res.writeHead(status, {
    ...headers,
    'Content-Type': 'text/html; charset=utf-8',
    'Content-Length': Buffer.byteLength(html),
    'Cache-Control': 'no-store',
    'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'",
    'X-Frame-Options': 'DENY',
  });
  res.end(html);
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);

export function bearerToken(req) {
  const match = /^Bearer\s+(\S+)\s*$/i.exec(String(req.headers.authorization ?? ''));
  return match ? match[1] : null;
}

/** Waits ms; resolves false instead when the signal aborts first (the simulator is stopping). */
export function sleep(ms, signal) {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve(false);
    const done = (value) => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
      resolve(value);
    };
    const onAbort = () => done(false);
    const timer = setTimeout(() => done(true), ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}
