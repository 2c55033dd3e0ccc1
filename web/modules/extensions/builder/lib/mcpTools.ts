// What a deployed build offers an outside agent: the text to hand the agent,
// the areas its tools touch, and a copyable example call per tool.

export interface McpTool {
  name: string
  description?: string | null
  inputSchema?: { properties?: Record<string, { type?: unknown; enum?: unknown; description?: unknown }>; required?: unknown } | null
  annotations?: { destructiveHint?: boolean; sourcedFrom?: string } | null
}

export interface ToolParameter {
  name: string
  type: string
  required: boolean
  description: string
}

const SHOWN_TOOLS = 8

const isGateway = (tool: McpTool) => tool.annotations?.sourcedFrom === 'manifest'

function firstSentence(text: string): string {
  const first = text.trim().split(/(?<=[.!?])\s/)[0] ?? ''
  const bare = first.replace(/[.!?]+$/, '')
  return `${bare}.`
}

export function toolParameters(tool: McpTool): ToolParameter[] {
  const properties = tool.inputSchema?.properties ?? {}
  const required = Array.isArray(tool.inputSchema?.required) ? (tool.inputSchema!.required as unknown[]) : []
  return Object.entries(properties).map(([name, p]) => ({
    name,
    type: typeof p?.type === 'string' ? p.type : Array.isArray(p?.enum) ? 'enum' : 'any',
    required: required.includes(name),
    description: typeof p?.description === 'string' ? p.description : '',
  }))
}

/** The ready text for the agent; the extension name in quotes, else "this extension". */
export function agentText(tools: McpTool[], extensionName: string | null | undefined): string {
  const name = extensionName ? `"${extensionName}"` : 'this extension'
  const lines = [`This workspace has the ${name} extension installed, which gives you these MCP tools:`, '']
  for (const tool of tools.slice(0, SHOWN_TOOLS)) {
    const about = tool.description?.trim() ? `: ${firstSentence(tool.description)}` : ''
    lines.push(`- ${tool.name}${about}`)
  }
  if (tools.length > SHOWN_TOOLS) lines.push(`(${tools.length - SHOWN_TOOLS} more tools)`)
  lines.push(
    '',
    "Use them whenever the user's request naturally maps — don't make them ask for the tool by name. If the user mentions something this extension handles, call the relevant tool directly instead of suggesting a manual workflow. For destructive operations, confirm with the user before calling.",
  )
  if (tools.some(isGateway)) {
    const id = extensionName ? extensionName.toLowerCase() : 'ext_x'
    lines.push(
      '',
      `Tools marked "gateway" are called through the generic manageExtensionData tool with {"extension_id": "${id}", "tool": "<tool name>", "args": {…}}.`,
    )
  }
  return lines.join('\n')
}

const AREAS: [string, RegExp][] = [
  ['contacts', /contact[_\- ]?id|searchContacts|createContact/i],
  ['calendars', /calendar[_\- ]?id|calendarEvent|scheduleEvent/i],
  ['tasks', /task[_\- ]?id|createTask|updateTask/i],
  ['documents', /document[_\- ]?id|uploadDocument|fileFolder/i],
  ['departments', /department[_\- ]?id|listDepartments/i],
  ['accounting', /invoice[_\- ]?id|invoiceLine/i],
  ['agents', /agent[_\- ]?id|spawnWorker|spawnAgent|agentTeam/i],
]

/** The workspace areas the tools work with, by their names, descriptions and parameter names. */
export function worksWith(tools: McpTool[]): string[] {
  const haystack = tools.map((t) => [t.name, t.description ?? '', ...Object.keys(t.inputSchema?.properties ?? {})].join(' ')).join(' ')
  return AREAS.filter(([, pattern]) => pattern.test(haystack)).map(([area]) => area)
}

function exampleValue(type: string, name: string): unknown {
  if (type === 'string') return `<${name}>`
  if (type === 'number' || type === 'integer') return 0
  if (type === 'boolean') return false
  if (type === 'array') return []
  return null
}

/** The example call to copy, indented by two blanks. */
export function exampleCall(tool: McpTool): string {
  const parameters = toolParameters(tool)
  const args = Object.fromEntries(parameters.map((p) => [p.name, exampleValue(p.type, p.name)]))
  const call = isGateway(tool)
    ? { tool: 'manageExtensionData', args: { extension_id: '<extension_id>', tool: tool.name, args } }
    : parameters.length > 0
      ? { tool: tool.name, args }
      : { tool: tool.name }
  return JSON.stringify(call, null, 2)
}
