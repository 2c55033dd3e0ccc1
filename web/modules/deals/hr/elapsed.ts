// Time since a clock-in as h:mm:ss; a clock-in in the future or unreadable counts as zero.
export function elapsedText(since: string, now: number): string {
  const start = Date.parse(since)
  const total = Number.isFinite(start) ? Math.max(0, Math.floor((now - start) / 1000)) : 0
  const pad = (n: number) => String(n).padStart(2, '0')
  return `${Math.floor(total / 3600)}:${pad(Math.floor((total % 3600) / 60))}:${pad(total % 60)}`
}
