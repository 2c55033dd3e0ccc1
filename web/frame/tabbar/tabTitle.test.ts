import { describe, expect, it } from 'vitest'
import type { Tab } from '../stores/tabs'
import { PENDING_TITLE, tabTitle } from './tabTitle'

const texts: Record<string, string> = { 'ext_deals.deal': 'Deal', 'ext_reports.title': 'Reports', 'ext_demo.title': 'Demo' }
const translator = { t: (key: string) => texts[key] ?? key, te: (key: string) => key in texts }
const spanish: Record<string, string> = { 'tabs.dealTitle': 'Oportunidad: {name}', 'frame.calendar': 'Calendario' }
const inSpanish = {
  t: (key: string, values: Record<string, unknown> = {}) => (spanish[key] ?? key).replace(/\{(\w+)\}/g, (_, k) => String(values[k])),
  te: (key: string) => key in spanish,
}
const tab = (type: string, resource_id: string, data: Record<string, unknown> | null = null) =>
  ({ id: 1, type, resource_id, data, order: 0, is_active: false, is_preview: false, state: null, panelKey: 'p' }) as Tab

describe('tab titles', () => {
  it.each([
    [tab('settings', 'settings'), 'Settings'],
    [tab('contact', '7', { name: 'Ada', company: 'Acme' }), 'Acme'],
    [tab('contact', '7'), 'Contact'],
    [tab('deal', '3', { name: 'Big' }), 'Deal: Big'],
    [tab('deal', '3'), 'Deal'],
    [tab('extension', 'demo'), 'Demo'],
    [tab('extension', 'ext_unknown', { name: 'Unknown module' }), 'Unknown module'],
    [tab('native_reports', 'list'), 'Reports'],
    [tab('native_wrenvo_jobs', 'list', { name_key: 'ext_wrenvo.jobs' }), PENDING_TITLE],
    [tab('native_wrenvo_jobs', 'list', { name: 'Jobs' }), 'Jobs'],
    [tab('native_people_locations', 'list'), 'People Locations'],
    [tab('compose', 'new', { subject: 'Hello' }), 'Hello'],
  ])('%j is titled %s', (t, title) => {
    expect(tabTitle(t, translator)).toBe(title)
  })

  it.each([
    [tab('deal', '3', { name: 'Big' }), 'Oportunidad: Big'],
    [tab('calendar', 'calendar', { name_key: 'frame.calendar' }), 'Calendario'],
  ])('%j follows the interface language: %s', (t, title) => {
    expect(tabTitle(t, inSpanish)).toBe(title)
  })
})
