// Small HTTP helpers shared by the workspace and control servers.
import { STATUS_CODES } from 'node:http';

const BODY_LIMIT = 1024 * 1024;
// Uploads are kept byte for byte; a benchmark's files stay well below this.
const MULTIPART_LIMIT = 64 * 1024 * 1024;

/** A failed answer with the workspace server's error body ({message, error, errors, error_key, code}). */
export class ApiError extends Error {
  constructor(status, body = {}) {
    super(body.message ?? STATUS_CODES[status] ?? 'Error');
    this.status = status;
    this.body = { message: this.message, ...body };
  }
}

export const unauthenticated = () => new ApiError(401, { message: 'Unauthenticated.' });

export const forbidden = (message = 'This action is unauthorized.', code = 'PERMISSION_DENIED') => new ApiError(403, { message, code });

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
  const multipart = /^multipart\/form-data\b/i.test(String(req.headers['content-type'] ?? '').trim());
  const max = multipart ? Math.max(limit, MULTIPART_LIMIT) : limit;
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > max) throw new BodyError(413, { message: 'Payload too large.' });
    chunks.push(chunk);
  }
  const bytes = Buffer.concat(chunks);
  const raw = bytes.toString('utf8');
  if (raw === '') return { raw, data: null };
  const contentType = String(req.headers['content-type'] ?? '');
  const type = contentType.split(';')[0].trim().toLowerCase();
  if (type === 'multipart/form-data') return { raw, data: parseMultipart(bytes, contentType) };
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

/**
 * A multipart/form-data body as {fields, files}: text fields by name, and each
 * file as {field, filename, type, size} with its bytes in the non-enumerable
 * `bytes` (so request logs show the file, not its content).
 */
export function parseMultipart(body, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType);
  if (!m) throw new BodyError(400, { message: 'Multipart body without a boundary.' });
  const boundary = Buffer.from(`--${(m[1] ?? m[2]).trim()}`);
  const fields = Object.create(null);
  const files = [];
  let at = body.indexOf(boundary);
  if (at < 0) throw new BodyError(400, { message: 'Malformed multipart body.' });
  for (;;) {
    at += boundary.length;
    if (body.subarray(at, at + 2).toString() === '--') break;
    at += 2; // CRLF after the boundary
    const headEnd = body.indexOf('\r\n\r\n', at);
    const next = body.indexOf(boundary, at);
    if (headEnd < 0 || next < 0 || headEnd > next) throw new BodyError(400, { message: 'Malformed multipart body.' });
    const head = body.subarray(at, headEnd).toString('utf8');
    const content = body.subarray(headEnd + 4, next - 2);
    const name = /name="([^"]*)"/i.exec(head)?.[1];
    const filename = /filename="([^"]*)"/i.exec(head)?.[1];
    const partType = /content-type:\s*([^\r\n]+)/i.exec(head)?.[1]?.trim() ?? 'application/octet-stream';
    if (name !== undefined) {
      if (filename !== undefined) {
        const file = { field: name, filename, type: partType, size: content.length };
        Object.defineProperty(file, 'bytes', { value: Buffer.from(content), enumerable: false });
        files.push(file);
      } else {
        fields[name] = content.toString('utf8');
      }
    }
    at = next;
  }
  return { fields: { ...fields }, files };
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
