// The tool reference: families in order of first appearance, and the search.
export interface AgentTool {
  name: string
  description?: string
  family?: string
}

export const ALL_FAMILIES = '__all__'

const FAMILY_ICONS: Record<string, string> = {
  site: 'mdi-web',
  prospect: 'mdi-account-search',
  growth: 'mdi-trending-up',
  network: 'mdi-domain',
  tenant: 'mdi-account-group',
  team: 'mdi-account-group',
  contact: 'mdi-account',
  deal: 'mdi-handshake',
  task: 'mdi-checkbox-marked-outline',
  inbox: 'mdi-email',
  compose: 'mdi-email-edit',
  marketing: 'mdi-bullhorn',
  calendar: 'mdi-calendar',
  document: 'mdi-file-document',
  file: 'mdi-folder',
  invoice: 'mdi-receipt',
  stock: 'mdi-package-variant',
  report: 'mdi-chart-bar',
  extension: 'mdi-puzzle',
}

export const familyOf = (tool: AgentTool) => (typeof tool.family === 'string' && tool.family ? tool.family : 'other')
export const familyIcon = (family: string) => FAMILY_ICONS[family] ?? 'mdi-toolbox'

/** The families with their counts, in order of first appearance. */
export function familiesOf(tools: readonly AgentTool[]): { id: string; count: number }[] {
  const counts = new Map<string, number>()
  for (const tool of tools) counts.set(familyOf(tool), (counts.get(familyOf(tool)) ?? 0) + 1)
  return [...counts].map(([id, count]) => ({ id, count }))
}

/** The tools of a family (or all) whose name or description holds the trimmed search, ignoring case. */
export function matchingTools(tools: readonly AgentTool[], family: string, search: string): AgentTool[] {
  const needle = search.trim().toLowerCase()
  return tools.filter(
    (tool) =>
      (family === ALL_FAMILIES || familyOf(tool) === family) &&
      (!needle || tool.name.toLowerCase().includes(needle) || (tool.description ?? '').toLowerCase().includes(needle)),
  )
}
