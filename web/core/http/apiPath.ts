// Request paths with outside values in them. Ids and names come from server
// records, realtime payloads and drag data; a value such as "../user" or
// "5?x=1" must stay one path segment, or the bearer goes to another endpoint.

export class UnsafePathSegment extends Error {}

function segment(value: unknown): string {
  const text = typeof value === 'number' && Number.isFinite(value) ? String(value) : typeof value === 'string' ? value : null
  if (text === null || text === '' || text === '.' || text === '..') {
    throw new UnsafePathSegment(`Not a path segment: ${JSON.stringify(value)}`)
  }
  return encodeURIComponent(text)
}

/** `apiPath\`/todo-lists/${id}\``: every interpolated value becomes one encoded segment. */
export function apiPath(parts: TemplateStringsArray, ...values: unknown[]): string {
  return parts.reduce((path, part, i) => path + part + (i < values.length ? segment(values[i]) : ''), '')
}
