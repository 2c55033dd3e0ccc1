// Reloads asked for by realtime events: a busy channel must not become a
// request storm. At most one run is in flight and one more waits behind it,
// and runs start at least `gapMs` apart.

export function coalescedReload(run: () => Promise<unknown>, gapMs = 2000): () => void {
  let running: Promise<void> | null = null
  let trailing = false
  let last = Number.NEGATIVE_INFINITY

  const request = (): void => {
    if (running) {
      trailing = true
      return
    }
    const wait = Math.max(0, last + gapMs - Date.now())
    running = new Promise<void>((resolve) => setTimeout(resolve, wait))
      .then(() => {
        last = Date.now()
        return run()
      })
      .then(
        () => undefined,
        () => undefined,
      )
      .finally(() => {
        running = null
        if (trailing) {
          trailing = false
          request()
        }
      })
  }
  return request
}
