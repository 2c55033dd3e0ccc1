// The three list shapes of the workspace server, read from the query keys
// `page` and `per_page` (and `cursor` for cursor lists). Area routes wrap their
// fixture lists with these.
import { invalid } from './http.mjs';

const DEFAULT_PER_PAGE = 15;
const MAX_PER_PAGE = 100;

function positiveInt(text, fallback) {
  const n = Number(text);
  return text !== null && text !== '' && Number.isInteger(n) && n > 0 ? n : fallback;
}

function pageWindow(items, query, { perPage = DEFAULT_PER_PAGE, maxPerPage = MAX_PER_PAGE } = {}) {
  const size = Math.min(positiveInt(query.get('per_page'), perPage), maxPerPage);
  const page = positiveInt(query.get('page'), 1);
  const total = items.length;
  const start = (page - 1) * size;
  const data = items.slice(start, start + size);
  return { data, page, size, total, start, lastPage: Math.max(1, Math.ceil(total / size)) };
}

/** {data, meta: {current_page, last_page, per_page, total}} */
export function metaPage(items, query, opts) {
  const w = pageWindow(items, query, opts);
  return { data: w.data, meta: { current_page: w.page, last_page: w.lastPage, per_page: w.size, total: w.total } };
}

/** The plain paginator: {data, current_page, per_page, total, last_page, from, to}; from and to are null on an empty page. */
export function plainPage(items, query, opts) {
  const w = pageWindow(items, query, opts);
  const empty = w.data.length === 0;
  return {
    data: w.data,
    current_page: w.page,
    per_page: w.size,
    total: w.total,
    last_page: w.lastPage,
    from: empty ? null : w.start + 1,
    to: empty ? null : w.start + w.data.length,
  };
}

const encodeCursor = (offset) => Buffer.from(JSON.stringify({ o: offset })).toString('base64url');

function decodeCursor(text) {
  if (!text) return 0;
  try {
    const { o } = JSON.parse(Buffer.from(text, 'base64url').toString('utf8'));
    return Number.isInteger(o) && o >= 0 ? o : 0;
  } catch {
    return 0;
  }
}

/** {data, has_more, next_cursor}; next_cursor is null on the last slice. */
export function cursorPage(items, query, { perPage = DEFAULT_PER_PAGE, maxPerPage = MAX_PER_PAGE } = {}) {
  const size = Math.min(positiveInt(query.get('per_page'), perPage), maxPerPage);
  const offset = decodeCursor(query.get('cursor'));
  const data = items.slice(offset, offset + size);
  const hasMore = offset + size < items.length;
  return { data, has_more: hasMore, next_cursor: hasMore ? encodeCursor(offset + size) : null };
}

/** Rows sorted by `sort` (a key, "-" before it for descending), refused unless the key is one of `keys`. */
export function sortRows(rows, sort, keys) {
  const desc = sort.startsWith('-');
  const key = desc ? sort.slice(1) : sort;
  if (!keys.includes(key)) throw invalid({ sort: [`The sort may be one of ${keys.join(', ')}.`] });
  const value = (r) => r[key] ?? '';
  const compare = (a, b) =>
    typeof value(a) === 'number' && typeof value(b) === 'number'
      ? value(a) - value(b)
      : String(value(a)).localeCompare(String(value(b)), 'en', { numeric: true });
  return [...rows].sort((a, b) => compare(a, b) * (desc ? -1 : 1));
}
