// Addresses from server data become links only when they are plain web
// addresses; anything else (javascript:, data:, file:, the app's own scheme)
// could run code or reach local programs.
export function webLink(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null
  try {
    const url = new URL(value.trim())
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null
  } catch {
    return null
  }
}
