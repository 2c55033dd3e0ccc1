// Request paths with outside values in them (ids from records, events or drag
// data). Each value is percent-encoded as one path segment, so "../user" or
// "5?x=1" can never change which endpoint a request reaches.
function segment(value: string | number): string {
  const text = String(value)
  // "." and ".." survive plain encoding and would be resolved away.
  if (text === '.' || text === '..') return text.replace(/\./g, '%2E')
  return encodeURIComponent(text)
}

export function apiPath(strings: TemplateStringsArray, ...values: Array<string | number>): string {
  return strings.reduce((path, text, i) => path + text + (i < values.length ? segment(values[i]) : ''), '')
}
