import { describe, expect, it } from 'vitest'
import {
  buildCommands,
  combineCandidates,
  commandMatches,
  displayOf,
  initialsOf,
  localCandidates,
  matchesQuery,
  referencesAfterRemoval,
  serverCandidates,
  withReference,
  type Candidate,
  type DirectoryInfo,
} from './mentions'

const dir = (key: string, labelKey: string | null = null, extra: Partial<DirectoryInfo> = {}): DirectoryInfo => ({
  key,
  labelKey,
  mentions: true,
  indexed: true,
  atCommands: [],
  ...extra,
})
const LABELS: Record<string, string> = { 'nav.tasks': 'Tasks', 'nav.contacts': 'Contacts', 'nav.weird': '***' }
const translate = (key: string) => LABELS[key] ?? null
const names = (list: Candidate[]) => list.map((c) => c.display)

describe('the command list', () => {
  it('offers tasks, task, agenttask and newtask for a directory labelled Tasks, the first description winning', () => {
    const commands = buildCommands([dir('tasks', 'nav.tasks')], translate, false)
    const ta = commands.filter((c) => commandMatches(c, 'ta'))
    expect(ta.map((c) => [c.display, c.description])).toEqual([
      ['@tasks', 'List or search Tasks'],
      ['@task', 'Search / query Tasks'],
      ['@agenttask', 'Create a new background task'],
      ['@newtask', 'Create a task immediately'],
      ['@extensions', 'List installed extensions'],
    ])
  })

  it('uses the key when a label has no letters, adds at-commands and skips short names and repeats', () => {
    const commands = buildCommands(
      [
        dir('weird_dir', 'nav.weird', { atCommands: ['@wd', '@', { name: 'find' }] }),
        dir('contacts', 'nav.contacts'),
        dir('hidden', null, { mentions: false, indexed: false }),
      ],
      translate,
      false,
    )
    expect(names(commands)).toEqual([
      '@weirddir',
      '@wd',
      '@find',
      '@contacts',
      '@contact',
      '@newcontact',
      '@rates',
      '@files',
      '@inbox',
      '@email',
      '@extensions',
    ])
    expect(commands.find((c) => c.display === '@find')?.description).toBe('Search / query ***')
    expect(commands.find((c) => c.display === '@newcontact')?.description).toBe('Create a new contact')
  })

  it('adds the shipping commands only with an e-commerce labels index, and invites users', () => {
    const commands = buildCommands([dir('users')], translate, true)
    expect(names(commands)).toEqual(expect.arrayContaining(['@users', '@user', '@newuser', '@labels', '@shipping', '@ecommerce']))
    expect(commands.find((c) => c.display === '@newuser')?.description).toBe('Invite a new user')
  })
})

describe('candidates', () => {
  const now = Date.parse('2026-12-16T12:00:00Z')

  it('turns the server answer into candidates in the order of its lists, folders before documents and no ended event', () => {
    const found = serverCandidates(
      {
        slack_channels: [{ id: 'C1', name: 'general', workspace_name: 'Acme' }],
        documents: [
          { id: 1, name: 'Spec', type: 'document' },
          { id: 2, name: 'Plans', type: 'folder' },
        ],
        calendar_events: [
          { id: 3, title: 'Past', start: '2026-12-01T10:00:00Z' },
          { id: 4, title: 'Soon', start: '2026-12-17T10:00:00Z' },
          { id: 5, title: 'Ongoing', start: '2026-12-16T10:00:00Z', end: '2026-12-16T14:00:00Z' },
        ],
        teams: [{ id: 9, name: 'Bo' }],
        contacts: [{ id: 7, company: 'Analytical Ltd' }, { name: 'no id' }],
        flights_and_stays: [{ id: 'f1', name: 'LHR' }],
        flight_stays: [{ id: 's1' }],
      },
      now,
    )
    expect(found.map((c) => `${c.type}:${c.display}`)).toEqual([
      'contact:Analytical Ltd',
      'team_member:Bo',
      'document_folder:Plans',
      'document:Spec',
      'calendar_event:Soon',
      'calendar_event:Ongoing',
      'flight_offer:LHR',
      'stay:Unknown',
      'slack_channel:#general · Acme',
    ])
  })

  it('lists local records by kind, splits documents and agent teams by item type and leaves folders out of files', () => {
    const local = localCandidates(
      {
        indexes: {
          files: {
            items: [
              { id: 1, name: 'a.pdf' },
              { id: 2, name: 'Dir', type: 'folder' },
            ],
          },
          documents: {
            items: [
              { id: 3, name: 'Doc' },
              { id: 4, name: 'Drafts', type: 'folder' },
            ],
          },
          agent_teams: {
            items: [
              { id: 5, name: 'Team' },
              { id: 6, name: 'Launch', type: 'agent_team_project' },
            ],
          },
          contacts: { items: [{ id: 7, display_name: 'Ada' }] },
          blog: { items: [{ id: 8, title: 'Post' }] },
        },
        folders: [{ id: 10, name: 'Invoices' }],
      },
      now,
    )
    expect(local.map((c) => `${c.type}:${c.display}`)).toEqual([
      'contact:Ada',
      'file_folder:Invoices',
      'document_folder:Drafts',
      'document:Doc',
      'file:a.pdf',
      'agent_team:Team',
      'agent_team_project:Launch',
      'blog_post:Post',
    ])
  })

  it('matches a query in the name, company, description or e-mail', () => {
    const ada: Candidate = { type: 'contact', id: 1, display: 'Ada', record: { company: 'Analytical', email: 'ada@x.test' } }
    expect(['ada', 'analyt', 'x.test', 'zzz'].map((q) => matchesQuery(ada, q))).toEqual([true, true, true, false])
  })

  it('keeps the Slack rows: 15 found and 3 Slack give 12 and 3, a channel already found appears once', () => {
    const found = Array.from({ length: 15 }, (_, i): Candidate => ({ type: 'contact', id: i, display: `c${i}` }))
    const channels = [
      { type: 'slack_channel', id: 'C1', display: '#a' },
      { type: 'slack_channel', id: 'C2', display: '#b' },
    ]
    const users = [{ type: 'slack_user', id: 'U1', display: 'u' }]
    const rows = combineCandidates(found, channels, users)
    expect(names(rows)).toEqual([...found.slice(0, 12).map((c) => c.display), '#a', '#b', 'u'])
    const withChannel = [...found.slice(0, 2), channels[0]]
    expect(names(combineCandidates(withChannel, channels, []))).toEqual(['c0', 'c1', '#a', '#b'])
  })
})

describe('references and chips', () => {
  const ada = { type: 'contact', id: 5, display: 'Ada' }
  const task5 = { type: 'task', id: 5, display: 'Call' }

  it('holds one reference per type and id', () => {
    expect(withReference(withReference([ada], { ...ada }), task5)).toEqual([ada, task5])
  })

  it('removes only the chip pair, and only when no other chip of that pair remains', () => {
    expect(referencesAfterRemoval([ada, task5], ada, [])).toEqual([task5])
    expect(referencesAfterRemoval([ada, task5], ada, [{ type: 'contact', id: '5' }])).toEqual([ada, task5])
    expect(referencesAfterRemoval([ada, task5], { type: 'contact', id: '5' }, [task5])).toEqual([task5])
  })
})

describe('row looks', () => {
  it.each([
    ['Ada Lovelace', 'AL'],
    ['Grace Brewster Hopper', 'GH'],
    ['ada', 'AD'],
    ['  ', '?'],
  ])('%j has the initials %s', (name, initials) => {
    expect(initialsOf(name)).toBe(initials)
  })

  it('names a Slack channel with its workspace, falling back to its display name and then "channel"', () => {
    expect([
      displayOf('slack_channel', { name: 'general', workspace_name: 'Acme' }),
      displayOf('slack_channel', { display_name: '#random' }),
      displayOf('slack_channel', {}),
    ]).toEqual(['#general · Acme', '#random', '#channel'])
  })
})
