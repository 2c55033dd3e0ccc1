import { describe, expect, it, vi } from 'vitest'
import type { Tab } from '../stores/tabs'
import { TAB_TYPES } from '../stores/tabTypes'
import { TAB_ROWS, tabRow } from './tabRegistry'

const tab = (type: string, resource_id: string, data: Record<string, unknown> | null = null) =>
  ({ id: 'tab-1', type, resource_id, data, order: 0, is_active: true, is_preview: false, state: null, panelKey: 'p' }) as Tab
const host = { closeActiveTab: vi.fn() }

describe('the tab host registry', () => {
  it('has a row for every type but those that fall back, plus two types outside the enumeration', () => {
    const values = new Set<string>(Object.values(TAB_TYPES))
    const withoutRow = [...values].filter((v) => !TAB_ROWS.has(v))
    expect(withoutRow).toHaveLength(22)
    expect(withoutRow).toEqual(expect.arrayContaining(['notice', 'job', 'calendar_event', 'travel_tracker_item']))
    expect([...TAB_ROWS.keys()].filter((t) => !values.has(t)).sort()).toEqual([
      'ecommerce_register_supplier',
      'native_wrenvo_repair_requests',
    ])
  })

  it.each([
    ['deal', 'component.deal.view'],
    ['native_deals', 'component.deal'],
    ['native_zoom', 'component.zoom'],
    ['native_google_meet', 'component.google_meet'],
    ['extension', 'component.integrations'],
    ['welcome', null],
    ['group_account', null],
  ])('%s is behind %s', (type, key) => {
    expect(tabRow(type)?.key).toBe(key)
    expect(tabRow(type)?.label).toBe(`permissions.components.${type}`)
  })

  it('the compact layout has no studio panel', () => {
    expect(tabRow('native_extension_studio')).not.toBeNull()
    expect(tabRow('native_extension_studio', true)).toBeNull()
  })

  it.each([
    [tab('contact', '7', { name: 'A' }), { contactId: '7', tabData: { name: 'A' } }],
    [tab('task', '3'), { taskId: '3' }],
    [tab('task_file', 'f', { path: 'a.txt' }), { fileId: 'f', path: 'a.txt', taskId: '' }],
    [tab('task_templates_list', 'list'), { showTemplates: true }],
    [tab('native_personal_assistant', 'pa', { goalId: 4 }), { goalId: 4, nonce: null }],
    [tab('settings', 'settings'), { initialSection: null, initialSectionAt: null }],
    [tab('settings', 'settings', { initialSection: 'team', initialSectionAt: 5 }), { initialSection: 'team', initialSectionAt: 5 }],
    [tab('compose', 'd1', { inboxId: 2 }), { inboxId: 2, draftId: 'd1' }],
    [tab('compose', 'd1', { integration_id: 5, inboxId: 2 }), { inboxId: 5, draftId: 'd1' }],
    [tab('email', 'm1', { inboxId: 2 }), { inboxId: 2, messageId: 'm1' }],
    [tab('native_dialer', 'undefined'), { initialView: '' }],
    [tab('ecommerce_register_supplier', 'list'), { initialSection: 'suppliers' }],
    [tab('signature_signing', 'tok'), { token: 'tok' }],
    [tab('native_accounting', 'list', { x: 1 }), { tabData: { x: 1 } }],
    [tab('extension', 'ext_demo'), { extensionId: 'ext_demo', tabData: {} }],
    [tab('native_contacts', 'list'), { tab: tab('native_contacts', 'list') }],
    [tab('agents', 'list'), {}],
  ])('%j gets %j', (t, props) => {
    expect(tabRow(t.type)!.props(t, host)).toEqual(props)
  })

  it('module panels get the tab itself, and the consolidation detail a way back', () => {
    const jobs = tab('native_wrenvo_jobs', 'list')
    expect(tabRow('native_wrenvo_jobs')!.props(jobs, host)).toEqual({ tab: jobs })
    const job = tab('trades_job_item', '9')
    expect(tabRow('trades_job_item')!.props(job, host)).toEqual({ tab: job, jobId: '9' })
    const consolidation = tabRow('haulmesh_consolidation_item')!.props(tab('haulmesh_consolidation_item', '4'), host)
    expect(consolidation.consolidationId).toBe('4')
    ;(consolidation.onBack as () => void)()
    expect(host.closeActiveTab).toHaveBeenCalled()
  })
})
