// A list of named hooks that the layers above core register with. Core runs
// them without knowing who registered: by `order` (lower first), then by
// registration.

export interface Hook<F> {
  name: string
  run: F
}

interface Entry<F> extends Hook<F> {
  order: number
  seq: number
}

export interface HookList<F> {
  /** Adds a hook; the returned function removes it again. */
  add(name: string, run: F, order: number): () => void
  /** The hooks in run order, copied, so a hook may remove itself while they run. */
  inOrder(): Hook<F>[]
}

let seq = 0

export function hookList<F>(): HookList<F> {
  const entries: Entry<F>[] = []
  return {
    add(name, run, order) {
      const entry: Entry<F> = { name, run, order, seq: seq++ }
      entries.push(entry)
      entries.sort((a, b) => a.order - b.order || a.seq - b.seq)
      return () => {
        const at = entries.indexOf(entry)
        if (at >= 0) entries.splice(at, 1)
      }
    },
    inOrder: () => entries.map(({ name, run }) => ({ name, run })),
  }
}

type Failed = (name: string, error: unknown) => void

/** Runs each hook in order; one that throws goes to `failed` and the rest still run. */
export function runHooks(list: HookList<() => void>, failed: Failed): void {
  for (const hook of list.inOrder()) {
    try {
      hook.run()
    } catch (error) {
      failed(hook.name, error)
    }
  }
}

/** As `runHooks`, awaiting each hook's answer before the next starts. */
export async function runHooksInTurn<F>(list: HookList<F>, call: (run: F) => unknown, failed: Failed): Promise<void> {
  for (const hook of list.inOrder()) {
    try {
      await call(hook.run)
    } catch (error) {
      failed(hook.name, error)
    }
  }
}
