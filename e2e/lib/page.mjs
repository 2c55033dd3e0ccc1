// Helpers that run the page's bridge calls from a test.
export function bridge(session) {
  const call = (cmd, args) =>
    session.executeAsync(
      `const [cmd, args, done] = arguments
       window.__VASK_BRIDGE__.invoke(cmd, args).then((value) => done({ value: JSON.stringify(value) }), (error) => done({ error: typeof error === 'string' ? error : 'not a string: ' + String(error) }))`,
      [cmd, args],
    )
  return {
    // Resolves the command's value (parsed in the page, so field order is kept).
    async invoke(cmd, args = {}) {
      const r = await call(cmd, args)
      if (r.error !== undefined) throw new Error(r.error)
      return r.value === undefined ? undefined : JSON.parse(r.value)
    },
    // Resolves the refusal message, failing if the call succeeded.
    async refusal(cmd, args = {}) {
      const r = await call(cmd, args)
      if (r.error === undefined) throw new Error(`${cmd} succeeded with ${r.value}`)
      return r.error
    },
    // Field order as the page sees it.
    async keys(cmd, args = {}) {
      return session.executeAsync(
        `const [cmd, args, done] = arguments
         window.__VASK_BRIDGE__.invoke(cmd, args).then((v) => done(Object.keys(v)), (e) => done(String(e)))`,
        [cmd, args],
      )
    },
  }
}

// Page-side record of the events a test listens to, in arrival order: each
// entry is [event name, payload]. A new call starts a fresh record.
export async function listenAll(session, names) {
  await session.executeAsync(`const [names, done] = arguments
    window.__heard = []
    Promise.all(names.map((n) => window.__VASK_BRIDGE__.listen(n, (e) => window.__heard.push([e.event, e.payload]))))
      .then(() => done())`, [names])
}

export const heard = (session) => session.execute('return window.__heard')
