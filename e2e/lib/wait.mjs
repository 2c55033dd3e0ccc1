// Waits for a condition of the program or the page, and says what it last saw.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export async function waitFor(check, what, timeout = 20000, interval = 150) {
  const end = Date.now() + timeout
  let last
  while (Date.now() < end) {
    last = await check()
    if (last) return last
    await sleep(interval)
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`)
}
