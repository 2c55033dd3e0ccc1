// Message tables from outside (language packs, module texts, server
// overrides) are plain JSON trees or flat tables of dotted keys. Keys that
// would reach an object's prototype are dropped wherever a key becomes a
// property, so no table can change Object.prototype for the page.
export type MessageTree = { [key: string]: MessageValue }
export type MessageValue = string | number | boolean | null | MessageValue[] | MessageTree

const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype'])

export const isSafeKey = (key: string): boolean => !UNSAFE_KEYS.has(key)

export function isPlainObject(value: unknown): value is MessageTree {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false
  const proto = Object.getPrototypeOf(value)
  return proto === Object.prototype || proto === null
}

const own = (tree: object, key: string): boolean => Object.prototype.hasOwnProperty.call(tree, key)

/** A copy of a JSON tree without unsafe keys. */
export function clean(value: unknown): MessageValue {
  if (Array.isArray(value)) return value.map(clean)
  if (isPlainObject(value)) {
    const out: MessageTree = {}
    for (const [key, child] of Object.entries(value)) if (isSafeKey(key)) out[key] = clean(child)
    return out
  }
  return value as MessageValue
}

/**
 * A tree from a table of dotted keys. Shorter keys are placed first; a text
 * that is also the prefix of a longer key moves under "_self".
 */
export function unflatten(table: Record<string, unknown>): MessageTree {
  const root: MessageTree = {}
  const keys = Object.keys(table).sort((a, b) => a.split('.').length - b.split('.').length)
  for (const key of keys) {
    const parts = key.split('.')
    if (!parts.every(isSafeKey)) continue
    const value = clean(table[key])
    let node = root
    for (const part of parts.slice(0, -1)) {
      const here = own(node, part) ? node[part] : undefined
      if (isPlainObject(here)) {
        node = here
      } else {
        const next: MessageTree = here === undefined ? {} : { _self: here }
        node[part] = next
        node = next
      }
    }
    const last = parts[parts.length - 1]
    const existing = own(node, last) ? node[last] : undefined
    if (isPlainObject(existing) && !isPlainObject(value)) existing._self = value
    else node[last] = value
  }
  return root
}

/** `over` merged over `under`: objects merge key by key, anything else from `over` wins. */
export function deepMerge(over: MessageTree, under: MessageTree): MessageTree {
  const out: MessageTree = {}
  for (const [key, value] of Object.entries(under)) if (isSafeKey(key)) out[key] = clean(value)
  for (const [key, value] of Object.entries(over)) {
    if (!isSafeKey(key)) continue
    const below = own(out, key) ? out[key] : undefined
    out[key] = isPlainObject(value) && isPlainObject(below) ? deepMerge(value, below) : clean(value)
  }
  return out
}

/**
 * `source` merged into `target` in place, as `deepMerge` would merge them:
 * objects merge key by key; elsewhere `target` keeps what it has unless
 * `replace`. Only the keys of `source` are visited, so a small table merges
 * into a large catalogue without copying it. True when a text was added or
 * changed.
 */
export function mergeInto(target: MessageTree, source: MessageTree, replace = false): boolean {
  let changed = false
  for (const [key, value] of Object.entries(source)) {
    if (!isSafeKey(key)) continue
    const here = own(target, key) ? target[key] : undefined
    if (isPlainObject(value) && isPlainObject(here)) changed = mergeInto(here, value, replace) || changed
    else if (here === undefined || (replace && here !== value)) {
      target[key] = clean(value)
      changed = true
    }
  }
  return changed
}

/** The texts of a tree as one flat table of dotted keys under `prefix`. */
export function flatten(tree: MessageTree, prefix: string): Record<string, MessageValue> {
  const out: Record<string, MessageValue> = {}
  for (const [key, value] of Object.entries(tree)) {
    const path = `${prefix}.${key}`
    if (isPlainObject(value)) Object.assign(out, flatten(value, path))
    else out[path] = value
  }
  return out
}
