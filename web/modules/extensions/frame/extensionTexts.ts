// An extension's translation file may only name its own texts: keys under
// "ext_<id>." with text values. Anything else would pre-empt another module's
// texts or reach an object's prototype once unflattened.

const UNSAFE = new Set(['__proto__', 'constructor', 'prototype'])

export function textPrefix(extensionId: string): string {
  return `${extensionId.startsWith('ext_') ? extensionId : `ext_${extensionId}`}.`
}

function flatten(value: unknown, prefix: string, out: Map<string, unknown>, depth: number): void {
  if (depth > 16 || !value || typeof value !== 'object' || Array.isArray(value)) {
    out.set(prefix, value)
    return
  }
  for (const key of Object.keys(value)) {
    flatten((value as Record<string, unknown>)[key], prefix ? `${prefix}.${key}` : key, out, depth + 1)
  }
}

/** The file's own texts as flat keys, and how many entries were dropped. */
export function ownExtensionTexts(table: unknown, extensionId: string): { texts: Record<string, string>; dropped: number } {
  const texts: Record<string, string> = Object.create(null)
  let dropped = 0
  if (!table || typeof table !== 'object' || Array.isArray(table)) return { texts, dropped }
  const flat = new Map<string, unknown>()
  flatten(table, '', flat, 0)
  const prefix = textPrefix(extensionId)
  for (const [key, value] of flat) {
    const own = key.startsWith(prefix) && key.length > prefix.length && !key.split('.').some((s) => UNSAFE.has(s) || s === '')
    if (own && typeof value === 'string') texts[key] = value
    else dropped += 1
  }
  return { texts: { ...texts }, dropped }
}
