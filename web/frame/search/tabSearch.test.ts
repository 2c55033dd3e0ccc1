import { describe, expect, it } from 'vitest'
import { matchingTabs, tabGroups, wrapIndex } from './tabSearch'

const TEXTS: Record<string, string> = {
  'tabSearch.workspace': 'Workspace',
  'tabSearch.recentlyClosed': 'Recently closed',
  'ext_wrenvo.jobs.title': 'Jobs',
}

const input = {
  tabs: [
    { id: 1, type: 'contact', resource_id: '2', data: { displayName: 'Brightwater Ltd' } },
    { id: 2, type: 'native_wrenvo_jobs', resource_id: 'list', data: { name_key: 'ext_wrenvo.jobs.title' } },
    { id: 3, type: 'native_trades_jobs', resource_id: 'list', data: {} },
  ],
  modules: [
    { id: 'ext_wrenvo', title: 'Workshop' },
    { id: 'ext_trades', title: 'Trades' },
  ],
  ownerOf: (tab: { type: string }) => (tab.type.includes('wrenvo') ? 'ext_wrenvo' : tab.type.includes('trades') ? 'ext_trades' : null),
  recentlyClosed: [{ type: 'document', resource_id: 'd-4', data: { name: 'Handbook' }, displayTitle: 'Handbook' }],
  t: (k: string) => TEXTS[k] ?? k,
  te: (k: string) => k in TEXTS,
}

describe('the tab search', () => {
  it('groups open tabs as workspace and per module, then the recently closed ones', () => {
    expect(tabGroups(input).map((g) => [g.title, g.entries.map((e) => e.title)])).toEqual([
      ['Workspace', ['Brightwater Ltd']],
      ['Workshop', ['Jobs']],
      ['Trades', ['Trades Jobs']],
      ['Recently closed', ['Handbook']],
    ])
  })

  it('with text lists the matching entries with their group as a note', () => {
    expect(matchingTabs(tabGroups(input), 'JOBS').map((e) => [e.title, e.group])).toEqual([
      ['Jobs', 'Workshop'],
      ['Trades Jobs', 'Trades'],
    ])
    expect(matchingTabs(tabGroups(input), 'nothing')).toEqual([])
    const [closed] = matchingTabs(tabGroups(input), 'hand')
    expect([closed.tabId, closed.closed?.resource_id]).toEqual([null, 'd-4'])
  })

  it.each([
    [3, 4, 3],
    [4, 4, 0],
    [-1, 4, 3],
    [0, 0, 0],
  ])('arrow keys wrap: %i of %i is %i', (index, length, wrapped) => {
    expect(wrapIndex(index, length)).toBe(wrapped)
  })
})
