import { afterEach, describe, expect, it } from 'vitest'
import { clearDirectoryTypes, rebuildDirectoryTypes } from './directoryTypes'
import { mapSearchResults } from './searchResults'

afterEach(() => clearDirectoryTypes())

const brief = (results: ReturnType<typeof mapSearchResults>) => results.map((r) => [r.id, r.type, r._directory, r._icon, r._color])

describe('search-result mapping', () => {
  it('tags each result with its directory and that directory’s item icon and colour', () => {
    rebuildDirectoryTypes([
      { name: 'contacts' },
      { name: 'tasks', item_icon: 'mdi-rocket', color: 'pink' },
      { name: 'files' },
      { name: 'team' },
    ])
    const results = mapSearchResults({
      contacts: [{ id: 1, display_name: 'Brightwater' }],
      tasks: [{ id: 't1', display_name: 'Audit' }],
      teams: [{ id: 7, display_name: 'Ada' }],
      files: [{ id: 'ff-1', display_name: 'Invoices', type: 'folder' }],
      chat_uploads: [{ id: 'u1', display_name: 'scan.png', agent_id: 4 }],
    })
    expect(brief(results)).toEqual([
      [1, 'contacts', 'contacts', 'mdi-account', 'primary'],
      ['t1', 'tasks', 'tasks', 'mdi-rocket', 'pink'],
      ['ff-1', 'folder', 'files', 'mdi-file-outline', 'amber'],
      ['u1', 'chat_upload', 'files', 'mdi-file-outline', 'amber'],
      [7, 'team', 'team', 'mdi-account-outline', 'info'],
    ])
    expect(results.find((r) => r.id === 'u1')?._source).toBe('chat_uploads')
  })

  it('drops kinds whose directory has no display record, but keeps those with a built-in one', () => {
    rebuildDirectoryTypes([{ name: 'contacts' }])
    const results = mapSearchResults({
      deals: [{ id: 'd1', display_name: 'Deal 001' }],
      haulmesh_shipments: [{ id: 's1', display_name: 'SHP-1' }],
      wrenvo_services: [{ id: 'w1', display_name: 'MOT' }],
      unknown_things: [{ id: 'x' }],
    })
    expect(brief(results)).toEqual([
      ['s1', 'shipments', 'shipments', 'mdi-truck-fast-outline', 'primary'],
      ['w1', 'auto_services', 'auto_services', 'mdi-car-cog', 'primary'],
    ])
  })

  it('adds module results under their "ext:" key with the module look unless they bring their own', () => {
    const results = mapSearchResults({
      'ext:ext_demo': [
        { id: 'dm-1', display_name: 'Sample' },
        { id: 'dm-2', display_name: 'Other', icon: 'mdi-flask', color: 'purple' },
      ],
    })
    expect(brief(results)).toEqual([
      ['dm-1', 'ext:ext_demo', 'ext:ext_demo', 'mdi-puzzle-outline', 'primary'],
      ['dm-2', 'ext:ext_demo', 'ext:ext_demo', 'mdi-flask', 'purple'],
    ])
  })

  it('ignores answers that are not lists and an empty answer', () => {
    rebuildDirectoryTypes([{ name: 'contacts' }])
    expect(mapSearchResults({ contacts: null, tasks: 'x' } as never)).toEqual([])
    expect(mapSearchResults(null)).toEqual([])
  })
})
