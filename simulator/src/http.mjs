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
 * Reads the request body. JSON and form-encoded bodies are parsed; a multipart
 * body becomes {fields, files} with each file's exact bytes; anything else is
 * kept as text. Too large or malformed bodies become 413 or 400.
 */
export async function readBody(req, limit = BODY_LIMIT) {
  const type = String(req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  const multipart = type === 'multipart/form-data';
  const max = multipart ? Math.max(limit, MULTIPART_LIMIT) : limit;
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > max) throw new BodyError(413, { message: 'Payload too large.' });
    chunks.push(chunk);
  }
  const bytes = Buffer.concat(chunks);
  if (multipart) return { raw: '', data: parseMultipart(bytes, String(req.headers['content-type'])) };
  const raw = bytes.toString('utf8');
  if (raw === '') return { raw, data: null };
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

function headerParam(header, name) {
  const match = new RegExp(`;\\s*${name}\\*?=(?:"((?:[^"\\\\]|\\\\.)*)"|([^;]*))`, 'i').exec(header);
  if (!match) return null;
  return (match[1] ?? match[2] ?? '').replace(/\\(.)/g, '$1').trim();
}

/** {fields: {name: text}, files: {name: {filename, type, bytes}}}; the last part of a name wins. */
export function parseMultipart(bytes, contentType) {
  const boundary = headerParam(contentType, 'boundary');
  if (!boundary) throw new BodyError(400, { message: 'Malformed multipart body.' });
  const delimiter = Buffer.from(`--${boundary}`);
  const fields = {};
  const files = {};
  let at = bytes.indexOf(delimiter);
  if (at < 0) throw new BodyError(400, { message: 'Malformed multipart body.' });
  for (;;) {
    at += delimiter.length;
    if (bytes.subarray(at, at + 2).toString() === '--') break;
    at += 2; // CRLF after the delimiter
    const headEnd = bytes.indexOf('\r\n\r\n', at);
    const next = bytes.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headEnd);
    if (headEnd < 0 || next < 0) throw new BodyError(400, { message: 'Malformed multipart body.' });
    const head = bytes.subarray(at, headEnd).toString('utf8');
    const body = bytes.subarray(headEnd + 4, next);
    const disposition = /^content-disposition:(.*)$/im.exec(head)?.[1] ?? '';
    const name = headerParam(disposition, 'name');
    const filename = headerParam(disposition, 'filename');
    if (name !== null) {
      if (filename !== null) {
        const partType = /^content-type:\s*(.*)$/im.exec(head)?.[1]?.trim() ?? 'application/octet-stream';
        files[name] = { filename, type: partType, bytes: Buffer.from(body) };
      } else fields[name] = body.toString('utf8');
    }
    at = next + 2;
  }
  return { fields, files };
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
