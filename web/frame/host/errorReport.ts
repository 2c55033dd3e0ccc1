// The text a user copies from a view that failed to render.
export function errorReport(error: unknown, where: string, now = new Date(), url = location.href): string {
  const message = error instanceof Error ? error.message : String(error)
  const lines = [`Error: ${message}`, `Where: ${where}`, `Time: ${now.toISOString()}`, `URL: ${url}`]
  const stack = error instanceof Error ? error.stack : undefined
  if (stack) lines.push('', 'Stack:', stack)
  return lines.join('\n')
}
