import { describe, expect, it } from 'vitest'
import { resultTab } from './resultTabs'

describe('search results to tabs', () => {
  it.each([
    [
      'a contact',
      { id: 2, display_name: 'Brightwater Ltd', _directory: 'contacts', type: 'contacts' },
      { type: 'contact', resourceId: '2', data: { name: 'Brightwater Ltd' } },
    ],
    [
      'a task',
      { id: 't-1', display_name: 'Audit', _directory: 'tasks' },
      { type: 'task', resourceId: 't-1', data: { id: 't-1', name: 'Audit', displayName: 'Audit' } },
    ],
    ['a department', { id: 'dep-1', name: 'Sales', _directory: 'departments' }, { type: 'department', resourceId: 'dep-1' }],
    ['a deal', { id: 'deal-1', display_name: 'Deal 001', _directory: 'deals' }, { type: 'deal', resourceId: 'deal-1' }],
    ['a hiring candidate', { id: 9, display_name: 'Sam', _directory: 'hr' }, { type: 'hiring_candidate', resourceId: '9' }],
    [
      'a document folder',
      { id: 'd-1', display_name: 'Contracts', type: 'folder', _directory: 'documents' },
      { type: 'document_index', resourceId: 'd-1', data: { id: 'd-1', name: 'Contracts', docType: 'folder' } },
    ],
    [
      'a document',
      { id: 'd-4', display_name: 'Handbook', type: 'document', _directory: 'documents' },
      { type: 'document', resourceId: 'd-4' },
    ],
    [
      'a file folder',
      { id: 'ff-1', display_name: 'Invoices', type: 'folder', _directory: 'files' },
      { type: 'file_dropper', resourceId: 'ff-1', data: { name: 'Invoices', folder_id: 'ff-1' } },
    ],
    ['a file', { id: 'fi-2', display_name: 'march.pdf', type: 'file', _directory: 'files' }, { type: 'file', resourceId: 'fi-2' }],
    [
      'a chat upload',
      { id: 'u1', display_name: 'scan.png', type: 'chat_upload', agent_id: 4, _directory: 'files' },
      { type: 'agents', resourceId: '4' },
    ],
    [
      'a shipment',
      { id: 's1', display_name: 'SHP-1', _directory: 'shipments' },
      { type: 'haulmesh_shipment_item', data: { reference: 'SHP-1', extension_id: 'ext_haulmesh' } },
    ],
    [
      'a consolidation',
      { id: 'c1', display_name: 'CON-1', reference: 'R-7', _directory: 'consolidations' },
      { type: 'haulmesh_consolidation_item', data: { reference: 'R-7' } },
    ],
    ['a workshop job', { id: 'wj-1', display_name: 'Service', _directory: 'jobs' }, { type: 'wrenvo_job_item', resourceId: 'wj-1' }],
    ['an invoice', { id: 'inv-1', display_name: 'INV-0001', _directory: 'invoices' }, { type: 'invoice', resourceId: 'inv-1' }],
    ['a quote', { id: 'q-1', display_name: 'Q-1', _directory: 'quotes' }, { type: 'quote', resourceId: 'q-1' }],
    ['a blog post', { id: 'b1', title: 'Launch', _directory: 'blog' }, { type: 'blog_post', data: { name: 'Launch' } }],
    [
      'a module record',
      { id: 'dm-1', display_name: 'Sample', _directory: 'ext:ext_demo' },
      { type: 'extension', resourceId: 'ext_demo', data: { record_id: 'dm-1' } },
    ],
    ['an installed module', { id: 'ext_demo', name: 'Demo', _directory: 'extensions' }, { type: 'extension', resourceId: 'ext_demo' }],
  ])('%s opens its tab', (_case, hit, tab) => {
    expect(resultTab(hit)).toMatchObject(tab)
  })

  it.each([
    ['a team member opens nothing', { id: 7, display_name: 'Ada', _directory: 'team' }, null],
    ['a chat upload without an agent opens nothing', { id: 'u2', type: 'chat_upload', _directory: 'files' }, null],
    ['an unknown kind is not guessed', { id: 1, _directory: 'slack_channels' }, undefined],
  ])('%s', (_case, hit, tab) => {
    expect(resultTab(hit)).toBe(tab)
  })
})
