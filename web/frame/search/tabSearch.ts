// The tab search: open tabs grouped by the business module that owns them,
// then the recently closed ones.
import { tabTitle } from '../navigation/tabTitle'

export interface SearchableTab {
  id?: string | number
  type: string
  resource_id: string
  data?: Record<string, unknown> | null
  label?: string
  displayTitle?: string
}

export interface TabEntry {
  key: string
  title: string
  group: string
  /** An open tab to focus, or a closed one to reopen. */
  tabId: string | number | null
  closed: SearchableTab | null
}

export interface TabGroup {
  title: string
  entries: TabEntry[]
}

export interface TabSearchInput {
  tabs: SearchableTab[]
  modules: { id: string; title: string }[]
  ownerOf(tab: SearchableTab): string | null
  recentlyClosed: SearchableTab[]
  t(key: string): string
  te(key: string): boolean
}

export function tabGroups(input: TabSearchInput): TabGroup[] {
  const title = (tab: SearchableTab) => tabTitle(tab, input.t, input.te)
  const open = (tab: SearchableTab, group: string): TabEntry => ({
    key: `open-${tab.id}`,
    title: title(tab),
    group,
    tabId: tab.id ?? null,
    closed: null,
  })
  const workspace = input.t('tabSearch.workspace')
  const groups: TabGroup[] = [
    { title: workspace, entries: input.tabs.filter((t) => input.ownerOf(t) === null).map((t) => open(t, workspace)) },
  ]
  for (const module of input.modules) {
    groups.push({
      title: module.title,
      entries: input.tabs.filter((t) => input.ownerOf(t) === module.id).map((t) => open(t, module.title)),
    })
  }
  const closedTitle = input.t('tabSearch.recentlyClosed')
  groups.push({
    title: closedTitle,
    entries: input.recentlyClosed.map((tab, i) => ({
      key: `closed-${i}-${tab.type}-${tab.resource_id}`,
      title: tab.displayTitle || title(tab),
      group: closedTitle,
      tabId: null,
      closed: tab,
    })),
  })
  return groups.filter((g) => g.entries.length > 0)
}

/** With text, the matching entries in one list, each noting its group. */
export function matchingTabs(groups: TabGroup[], text: string): TabEntry[] {
  const needle = text.trim().toLowerCase()
  const all = groups.flatMap((g) => g.entries)
  return needle ? all.filter((e) => e.title.toLowerCase().includes(needle)) : all
}

/** Arrow keys wrap around. */
export function wrapIndex(index: number, length: number): number {
  return length === 0 ? 0 : ((index % length) + length) % length
}
