import { describe, expect, it } from 'vitest'
import {
  EXTENSION_SECTION_IDS,
  SECTIONS,
  initialsOf,
  roleLabel,
  settledSection,
  visibleSections,
  type VisibilityInputs,
} from './sectionTable'

const SECTION_KEYS = [
  'billing',
  'general',
  'security',
  'passwords',
  'team',
  'inbox',
  'download',
  'clientPortal',
  'calendars',
  'cloudAccounting',
  'agent',
  'agentGovernance',
  'agentTeams',
  'integrations',
  'groups',
  'apiAccess',
  'customDomain',
  'formData',
  'formBuilder',
  'bankAccounts',
  'support',
].map((k) => `component.settings.${k}`)

const inputs = (over: Partial<VisibilityInputs> & { keys?: string[] } = {}): VisibilityInputs => {
  const keys = over.keys ?? SECTION_KEYS
  return {
    installedIds: over.installedIds ?? [],
    portalConfig:
      over.portalConfig === undefined ? { has_inbox: false, has_client_portal: false, has_agent_teams: false } : over.portalConfig,
    hasComponentAccess: over.hasComponentAccess ?? ((key) => keys.includes(key)),
  }
}

const PLAIN = [
  'billing',
  'payments',
  'general',
  'security',
  'passwords',
  'team',
  'downloadApps',
  'calendars',
  'cloudAccounting',
  'agent',
  'agentGovernance',
  'groups',
  'connectAgent',
  'apiAccess',
  'customDomain',
  'formData',
  'formBuilder',
  'bankAccounts',
  'clientAccounts',
  'support',
]

describe('visible sections', () => {
  it('lists every one of the 25 sections once, in order, when every condition holds', () => {
    const all = visibleSections(
      inputs({
        installedIds: ['ext_flights_and_stays', 'ext_mcp_gateway'],
        portalConfig: { has_inbox: true, has_client_portal: true, has_agent_teams: true },
      }),
    ).map((s) => s.id)
    expect(all).toEqual(SECTIONS.map((s) => s.id))
    expect(new Set(all).size).toBe(25)
    expect(all.slice(0, 2)).toEqual(['billing', 'travel'])
    expect(all[all.indexOf('team') + 1]).toBe('inbox')
    expect(all[all.indexOf('downloadApps') + 1]).toBe('clientPortal')
    expect(all[all.indexOf('agentGovernance') + 1]).toBe('agentTeams')
    expect(all[all.indexOf('groups') - 1]).toBe('integrations')
  })

  it.each<[string, Partial<VisibilityInputs> & { keys?: string[] }, string[]]>([
    ['no conditions met', {}, PLAIN],
    ['no portal configuration loaded', { portalConfig: null }, PLAIN],
    ['a flag set to something other than true', { portalConfig: { has_inbox: 1, has_client_portal: 'yes' } }, PLAIN],
    ['the travel planner alone', { installedIds: ['ext_travel_planner'] }, ['billing', 'travel', ...PLAIN.slice(1)]],
    ['the inbox flag', { portalConfig: { has_inbox: true } }, [...PLAIN.slice(0, 6), 'inbox', ...PLAIN.slice(6)]],
    ['only the settings key itself', { keys: ['component.settings'] }, []],
    [
      'the member keys',
      { keys: ['component.settings', 'component.settings.security', 'component.settings.apiAccess', 'component.settings.passwords'] },
      ['security', 'passwords', 'connectAgent', 'apiAccess'],
    ],
    ['the billing key alone opens its four sections', { keys: ['component.settings.billing'] }, ['billing', 'payments', 'clientAccounts']],
    ['a module installed without its key', { installedIds: ['ext_mcp_gateway'], keys: ['component.settings.general'] }, ['general']],
  ])('%s', (_name, over, expected) => {
    expect(visibleSections(inputs(over)).map((s) => s.id)).toEqual(expected)
  })

  it('opens the MCP gateway as its own tab rather than a section', () => {
    expect(SECTIONS.filter((s) => s.tabType).map((s) => [s.id, s.tabType])).toEqual([['integrations', 'native_mcp_gateway']])
  })
})

describe('the section shown', () => {
  it.each([
    ['a visible section stays', 'security', ['billing', 'security'], 'security'],
    ['a hidden one gives way to the first visible', 'inbox', ['billing', 'general'], 'billing'],
    ['an unknown id too', 'nonsense', ['general', 'team'], 'general'],
    ['with nothing visible it stays as asked (the pane is empty)', 'security', [], 'security'],
    ['one that may still appear is kept', 'travel', ['billing', 'general'], 'travel', ['travel']],
    ['one that may not gives way as before', 'inbox', ['billing', 'general'], 'billing', ['travel']],
  ])('%s', (_name, selected, visible, expected, pending?: string[]) => {
    expect(settledSection(selected, visible, pending)).toBe(expected)
  })

  it('counts the sections of installed extensions as ones that may still appear', () => {
    expect(EXTENSION_SECTION_IDS).toEqual(['travel', 'integrations'])
  })
})

describe('user header', () => {
  it.each([
    ['ada lovelace byron', 'ada@acme.test', 'AL'],
    ['  grace   hopper ', null, 'GH'],
    ['Ada', 'x@y', 'A'],
    ['', 'carl@acme.test', 'C'],
    [null, null, ''],
  ])('initials of %j / %j are %j', (name, email, expected) => {
    expect(initialsOf(name, email)).toBe(expected)
  })

  const t = (key: string) => `<${key}>`
  it.each([
    ['master', '<settings.team.roles.master>'],
    ['owner', '<settings.team.roles.owner>'],
    ['super_admin', '<settings.team.roles.super_admin>'],
    ['client', '<settings.team.roles.client>'],
    [undefined, '<settings.team.roles.member>'],
    ['', '<settings.team.roles.member>'],
    ['auditor', 'auditor'],
  ])('role %j reads %j', (role, expected) => {
    expect(roleLabel(role, t)).toBe(expected)
  })
})
