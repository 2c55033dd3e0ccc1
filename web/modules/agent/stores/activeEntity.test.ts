// What each kind of active tab tells the agent, and the open-tab list.
import { describe, expect, it } from 'vitest'
import { mergeExtensionMessages } from '@core/i18n'
import type { Tab } from '@frame/stores/tabs'
import enUS from '../lang/en-US.json'
import { OPEN_TABS_LIMIT, describeOpenTabs, describeTab } from './activeEntity'

mergeExtensionMessages(enUS)

const tab = (type: string, resource_id: string, data: Record<string, unknown> | null = {}, extra: Partial<Tab> = {}): Tab => ({
  id: `${type}-${resource_id}`,
  type,
  resource_id,
  order: 0,
  is_active: false,
  is_preview: false,
  state: null,
  data,
  panelKey: 'k',
  ...extra,
})

describe('the active entity', () => {
  it.each([
    [
      'an email by subject',
      tab('email', '5', { subject: 'Invoice', sender_email: 'a@b.test', inbox_id: 2 }),
      {
        type: 'email',
        id: '5',
        display: 'Invoice',
        meta: { sender_name: null, sender_email: 'a@b.test', subject: 'Invoice', inbox_id: 2, body_preview: null },
      },
    ],
    ['an email without subject or name', tab('email', '5'), { display: 'Email' }],
    [
      'a Slack channel',
      tab('slack_channel', 'C1', { name: 'general', is_private: false }),
      { display: 'general', meta: expect.objectContaining({ is_private: false }) },
    ],
    [
      'a Slack user falls back to the workspace as connection',
      tab('slack_user', 'U1', { name: 'Ada', workspace_id: 'W1' }),
      { display: 'Ada', meta: expect.objectContaining({ connection_id: 'W1' }) },
    ],
    [
      'a contact by company first',
      tab('contact', '42', { company: 'Analytical Ltd', name: 'Ada' }),
      { type: 'contact', id: '42', display: 'Analytical Ltd' },
    ],
    ['a record with no name shows its id', tab('deal', '3', null), { display: '3' }],
    ['the contacts list', tab('contacts', 'x'), { id: 'list', display: 'All contacts', is_list_view: true }],
    ['the welcome page', tab('welcome', 'welcome'), { id: 'home', display: 'Welcome', is_system_page: true }],
    ['the calendar', tab('calendar', 'calendar'), { id: 'view', display: 'Calendar', is_system_page: true }],
    ['another tab by its title', tab('invoice', '7', { title: 'INV-007' }), { type: 'invoice', id: '7', display: 'INV-007' }],
  ])('%s', (_name, given, expected) => {
    expect(describeTab(given)).toMatchObject(expected)
  })

  it('names nothing without a tab, or for another tab without a resource', () => {
    expect(describeTab(null)).toBeNull()
    expect(describeTab(tab('notice', ''))).toBeNull()
  })

  it('lists the first open tabs in order, with the active one marked', () => {
    const tabs = Array.from({ length: OPEN_TABS_LIMIT + 5 }, (_, i) => tab('contact', String(i), { name: `C${i}` }))
    const listed = describeOpenTabs([tab('notice', ''), ...tabs], 'contact-1')
    expect(listed).toHaveLength(OPEN_TABS_LIMIT)
    expect(listed.slice(0, 3)).toEqual([
      { type: 'notice', id: null, display: 'notice', active: false },
      { type: 'contact', id: '0', display: 'C0', active: false },
      { type: 'contact', id: '1', display: 'C1', active: true },
    ])
  })
})
