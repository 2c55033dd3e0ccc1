// The agent sections' rules: which inbox is the default after a change, the
// mail preview's closing, and the tool modes of the governance dialog.

export interface AgentInbox {
  id: string
  email: string
  provider: string
  name: string
  enabled: boolean
  sign_off_name: string
}

/**
 * The default after `changed` was switched: the only enabled inbox becomes the
 * default; a disabled default passes to the only enabled one, else to none.
 * Undefined when the default stays.
 */
export function defaultAfterChange(inboxes: readonly AgentInbox[], changed: AgentInbox, current: string | null): string | null | undefined {
  const enabled = inboxes.filter((i) => i.enabled)
  if (enabled.length === 1 && enabled[0].id !== current) return enabled[0].id
  if (!changed.enabled && changed.id === current) return enabled.length === 1 ? enabled[0].id : null
  return undefined
}

export type SignOffStyle = 'formal' | 'casual' | 'none'

/** The preview's closing lines, or null for none: the greeting, then the first enabled inbox's name, the agent's, or the fallback. */
export function previewClosing(
  style: string,
  inboxes: readonly AgentInbox[],
  agentName: string,
  texts: { formal: string; casual: string; fallbackName: string },
): { greeting: string; name: string } | null {
  if (style === 'none') return null
  const signOff = inboxes.find((i) => i.enabled)?.sign_off_name?.trim()
  return { greeting: style === 'casual' ? texts.casual : texts.formal, name: signOff || agentName.trim() || texts.fallbackName }
}

export type ToolMode = 'always' | 'ask' | 'deny'
export const TOOL_MODES: readonly ToolMode[] = ['always', 'ask', 'deny']
export type BucketKind = 'read' | 'write' | 'sensitive'
export const BUCKET_ORDER: readonly BucketKind[] = ['read', 'write', 'sensitive']

export interface AgentTool {
  name: string
  label?: string
  risk?: string
  mode?: string | null
  default_mode?: string | null
}

export interface ToolGroup {
  extension_id?: string
  name: string
  icon?: string
  tools: AgentTool[]
}

const isMode = (value: unknown): value is ToolMode => typeof value === 'string' && (TOOL_MODES as readonly string[]).includes(value)

/** A tool's mode: its own, else its default, else "always" as the server has always treated it. */
export function modeOf(tool: AgentTool): ToolMode {
  if (isMode(tool.mode)) return tool.mode
  if (isMode(tool.default_mode)) return tool.default_mode
  return 'always'
}

export function bucketOf(risk: string | undefined): BucketKind {
  if (risk === 'read') return 'read'
  if (risk === 'delete' || risk === 'external') return 'sensitive'
  return 'write'
}

/** The shared mode of the tools, or "custom" when they differ. */
export function bucketMode(names: readonly string[], modes: Readonly<Record<string, ToolMode>>): ToolMode | 'custom' {
  const seen = new Set(names.map((n) => modes[n]))
  return seen.size === 1 ? [...seen][0] : 'custom'
}

export interface ShownGroup {
  key: string
  name: string
  icon: string
  tools: AgentTool[]
  buckets: { kind: BucketKind; tools: AgentTool[] }[]
}

/** The groups with tools matching the search (label or name, any case), each split into its non-empty buckets. */
export function shownGroups(groups: readonly ToolGroup[], search: string): ShownGroup[] {
  const needle = search.trim().toLowerCase()
  const matches = (tool: AgentTool) =>
    !needle || (tool.label ?? '').toLowerCase().includes(needle) || tool.name.toLowerCase().includes(needle)
  const out: ShownGroup[] = []
  groups.forEach((group, index) => {
    const tools = (Array.isArray(group.tools) ? group.tools : []).filter(matches)
    if (tools.length === 0) return
    const buckets = BUCKET_ORDER.map((kind) => ({ kind, tools: tools.filter((t) => bucketOf(t.risk) === kind) })).filter(
      (b) => b.tools.length > 0,
    )
    out.push({
      key: group.extension_id ?? `${index}:${group.name}`,
      name: group.name,
      icon: group.icon || 'mdi-puzzle-outline',
      tools,
      buckets,
    })
  })
  return out
}

/** Every tool's current mode, by name. */
export function modesOf(groups: readonly ToolGroup[]): Record<string, ToolMode> {
  const modes: Record<string, ToolMode> = {}
  for (const group of groups) for (const tool of Array.isArray(group.tools) ? group.tools : []) modes[tool.name] = modeOf(tool)
  return modes
}
