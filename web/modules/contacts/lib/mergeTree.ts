// The clipboard merge's edit tree: every branch (object or list) and leaf
// (plain value) of the extracted data, ticked and open to begin with. The
// confirmed data is rebuilt from the ticked leaves, and a leaf's text is read
// back as the value it spells.

export interface MergeNode {
  /** Dot-joined keys, list positions as numbers. */
  path: string
  key: string
  depth: number
  isBranch: boolean
  checked: boolean
  expanded: boolean
  /** Leaves only: the value as editable text. */
  value?: string
  parentPath: string | null
  /** The keys from the root, so a key holding "." is still one step. */
  segments: Array<string | number>
  /** Whether the node's own value is a list (branches only). */
  isList?: boolean
}

type Plain = Record<string, unknown>

export function buildMergeTree(data: unknown): MergeNode[] {
  const nodes: MergeNode[] = []
  const walk = (value: unknown, segments: Array<string | number>, parentPath: string | null, depth: number) => {
    const entries: Array<[string | number, unknown]> = Array.isArray(value)
      ? value.map((v, i) => [i, v])
      : Object.entries((value ?? {}) as Plain)
    for (const [key, child] of entries) {
      const own = [...segments, key]
      const path = own.join('.')
      const isBranch = child !== null && typeof child === 'object'
      nodes.push({
        path,
        key: String(key),
        depth,
        isBranch,
        checked: true,
        expanded: true,
        parentPath,
        segments: own,
        ...(isBranch ? { isList: Array.isArray(child) } : { value: child === undefined ? '' : String(child) }),
      })
      if (isBranch) walk(child, own, path, depth + 1)
    }
  }
  if (data !== null && typeof data === 'object') walk(data, [], null, 0)
  return nodes
}

function ancestorsOf(nodes: MergeNode[], node: MergeNode): MergeNode[] {
  const byPath = new Map(nodes.map((n) => [n.path, n]))
  const out: MergeNode[] = []
  for (let at = node.parentPath; at !== null; at = byPath.get(at)?.parentPath ?? null) {
    const parent = byPath.get(at)
    if (!parent) break
    out.push(parent)
  }
  return out
}

/** Shown while every ancestor is ticked and open. */
export const visibleNodes = (nodes: MergeNode[]): MergeNode[] =>
  nodes.filter((n) => ancestorsOf(nodes, n).every((a) => a.checked && a.expanded))

const isBelow = (node: MergeNode, branch: MergeNode) =>
  node.segments.length > branch.segments.length && branch.segments.every((s, i) => node.segments[i] === s)

/** Ticks or clears a node and everything below it. */
export function setChecked(nodes: MergeNode[], path: string, checked: boolean): void {
  const target = nodes.find((n) => n.path === path)
  if (!target) return
  for (const node of nodes) if (node === target || isBelow(node, target)) node.checked = checked
}

/** "true", "false" and "null" as themselves, a number only when the text is exactly its own text, else the text. */
export function readBack(text: string): unknown {
  if (text === 'true') return true
  if (text === 'false') return false
  if (text === 'null') return null
  const number = Number(text)
  return text.trim() !== '' && Number.isFinite(number) && String(number) === text ? number : text
}

// Own properties only: a pasted key such as "__proto__" stays a plain key.
function put(holder: Record<string | number, unknown>, key: string | number, value: unknown) {
  Object.defineProperty(holder, key, { value, enumerable: true, writable: true, configurable: true })
}

/**
 * The data of the ticked leaves whose ancestors are all ticked. Folding a
 * branch only hides it: its ticked values still count.
 */
export function confirmedData(nodes: MergeNode[]): Plain {
  const root: Plain = {}
  const byPath = new Map(nodes.map((n) => [n.path, n]))
  for (const leaf of nodes) {
    if (leaf.isBranch || !leaf.checked || !ancestorsOf(nodes, leaf).every((a) => a.checked)) continue
    let at: Plain | unknown[] = root
    leaf.segments.forEach((segment, i) => {
      const last = i === leaf.segments.length - 1
      const holder = at as Record<string | number, unknown>
      if (last) {
        put(holder, segment, readBack(leaf.value ?? ''))
        return
      }
      const branch = byPath.get(leaf.segments.slice(0, i + 1).join('.'))
      if (!Object.hasOwn(holder, segment)) put(holder, segment, branch?.isList ? [] : {})
      at = holder[segment] as Plain | unknown[]
    })
  }
  // Lists with some elements left out close their gaps.
  const compact = (value: unknown): unknown => {
    if (Array.isArray(value)) return value.filter((v) => v !== undefined).map(compact)
    if (value !== null && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, compact(v)]))
    return value
  }
  return compact(root) as Plain
}

/** A key contact as one line: its non-empty name, role, e-mail and phone. */
export function keyContactLine(contact: Record<string, unknown>): string {
  return ['name', 'role', 'email', 'phone']
    .map((k) => (typeof contact[k] === 'string' ? (contact[k] as string).trim() : ''))
    .filter(Boolean)
    .join(' — ')
}
