// The contact tab's calls, sharing, pinned mails and its inactive and delete
// actions, against the simulator.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { api } = await import('@core/http/api')
const { default: ContactView } = await import('./ContactView.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim } = suite

afterEach(() => document.body.replaceChildren())

async function mountContact(id: string) {
  const tabs = useTabsStore(suite.pinia)
  tabs.openTab('contact', id, {}, { preview: false })
  const view = await mountView(ContactView, { contactId: id, tabData: {} }, { pinia: suite.pinia })
  await until(() => view.find('contact-title'), 'the contact')
  await until(() => view.find('call-log-add')?.textContent?.includes('Log call'), 'the area texts')
  return { tabs, view }
}
const $ = <T extends HTMLElement = HTMLElement>(testId: string) => document.querySelector<T>(`[data-testid="${testId}"]`)
const typeInto = async (testId: string, value: string, tag = 'input') => {
  const el = document.querySelector<HTMLInputElement>(`[data-testid="${testId}"] ${tag}`)!
  el.value = value
  el.dispatchEvent(new Event('input'))
  await nextTick()
}
const calls = async (method: string, path: string) => (await requestsTo(sim, path)).filter((r) => r.method === method)

describe('the call log', () => {
  it('a call logged while a form edit waits keeps both: the edit is sent first, the call on top of its answer', async () => {
    const { view } = await mountContact('1')
    view.find('contact-mode-form')!.click()
    await until(() => view.find('contact-field-company'), 'the form')
    await typeInto('contact-field-company', 'Acme Renamed')

    view.find('call-log-add')!.click()
    await until(() => $('call-log-dialog'), 'the dialog')
    // It starts from the contact's number and outbound.
    expect($<HTMLInputElement>('call-log-number')!.querySelector('input')!.value).not.toBe('')
    await typeInto('call-log-number', '+44 20 0000 1111')
    await typeInto('call-log-notes', 'Asked for a quote', 'textarea')
    $('call-log-save')!.click()
    await until(() => view.root.querySelector('[data-testid^="call-log-entry-"]'), 'the logged call')

    const puts = await calls('PUT', '/api/contacts/1')
    expect(puts).toHaveLength(2)
    const [edit, call] = puts.map((r) => r.body as { data: Record<string, unknown> })
    expect(edit.data.company).toBe('Acme Renamed')
    expect(edit.data.call_log).toBeUndefined()
    expect(call.data.company).toBe('Acme Renamed')
    expect(call.data.call_log).toEqual([
      expect.objectContaining({
        number: '+44 20 0000 1111',
        direction: 'outbound',
        notes: 'Asked for a quote',
        caller: 'Ada Staff',
        caller_id: 7,
      }),
    ])
    const stored = ((await api.get('/contacts/1')).data as { data: { data: Record<string, unknown> } }).data.data
    expect([stored.company, (stored.call_log as unknown[]).length]).toEqual(['Acme Renamed', 1])
  })

  it('editing a logged call replaces it in place', async () => {
    const first = {
      id: 'c-1',
      number: '1',
      date: '2025-03-01T10:00:00Z',
      caller: 'Ada Staff',
      caller_id: 7,
      direction: 'inbound',
      notes: 'old',
      recording_url: 'javascript:alert(1)',
    }
    await api.put('/contacts/1', { data: { company: 'Acme Customer', call_log: [first] } })
    const { view } = await mountContact('1')
    await until(() => view.find('call-log-entry-c-1'), 'the call')
    // Only http(s) recordings play.
    expect(view.root.querySelector('[data-testid="call-log"] audio')).toBeNull()
    view.find('call-log-entry-c-1')!.click()
    await until(() => $('call-log-dialog'), 'the dialog')
    await typeInto('call-log-notes', 'new', 'textarea')
    $('call-log-save')!.click()
    await until(() => view.text('call-log-entry-c-1').includes('new'), 'the edited call')
    const [put] = (await calls('PUT', '/api/contacts/1')).slice(-1)
    expect((put.body as { data: { call_log: Array<{ id: string; notes: string }> } }).data.call_log.map((c) => [c.id, c.notes])).toEqual([
      ['c-1', 'new'],
    ])
  })
})

describe('sharing', () => {
  it('a contact shared with nobody reads "Private to you"; choosing everyone clears the picked users', async () => {
    await api.post('/contacts/1/share', { share_with_everyone: false, user_ids: [] })
    const { view } = await mountContact('1')
    await until(() => view.text('contact-private') === 'Private to you', 'the private note')
    view.find('contact-share')!.click()
    await until(() => $('share-dialog'), 'the dialog')
    $<HTMLInputElement>('share-everyone')!.querySelector('input')!.click()
    await nextTick()
    $('share-save')!.click()
    await until(() => !view.find('contact-private'), 'shared again')
    const [sent] = (await calls('POST', '/api/contacts/1/share')).slice(-1)
    expect(sent.body).toEqual({ share_with_everyone: true, user_ids: [] })
  })
})

describe('inactive and delete', () => {
  it('mark inactive asks first, then saves and closes the tab', async () => {
    const { tabs, view } = await mountContact('3')
    view.find('contact-actions')!.click()
    await until(() => $('contact-mark-inactive'), 'the menu')
    $('contact-mark-inactive')!.click()
    await until(() => $('contact-confirm'), 'the question')
    expect($('contact-confirm')!.textContent).toContain('inactive? Its tab will close.')
    expect(await calls('PUT', '/api/contacts/3')).toEqual([])
    $('contact-confirm-ok')!.click()
    await until(() => !tabs.getTab('contact', '3'), 'the tab closed')
    expect((await calls('PUT', '/api/contacts/3'))[0].body).toEqual({ is_active: false })
  })

  it('a refused delete keeps the tab and says so', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/contacts/3', method: 'DELETE', status: 500, count: 1 })
    const { tabs, view } = await mountContact('3')
    view.find('contact-actions')!.click()
    await until(() => $('contact-delete'), 'the menu')
    $('contact-delete')!.click()
    await until(() => $('contact-confirm-ok'), 'the question')
    $('contact-confirm-ok')!.click()
    await until(() => view.text('contact-action-error') === 'Failed to delete contact', 'the error')
    expect(tabs.getTab('contact', '3')).toBeTruthy()
  })
})

describe('pinned mails', () => {
  it('pins a mail with its provider and unpins it by the pin’s id', async () => {
    const { view } = await mountContact('2')
    view.find('contact-mode-email')!.click()
    await until(() => view.find('email-row-m-2-1'), 'the mails')
    const pin = () => view.find('email-row-m-2-1')!.querySelector<HTMLElement>('[data-testid="email-pin"]')!
    pin().click()
    await until(() => pin().querySelector('.mdi-pin'), 'pinned')
    const [sent] = await calls('POST', '/api/contacts/2/emails/pin')
    expect(sent.body).toMatchObject({
      provider: 'google',
      integration_id: 'inbox-1',
      provider_message_id: 'pm-2-1',
      from_address: 'ben@brightwater.test',
    })
    pin().click()
    await until(() => pin().querySelector('.mdi-pin-outline'), 'unpinned')
    expect((await calls('DELETE', '/api/contacts/2/emails/pin/pin-1')).map((r) => r.status)).toEqual([200])
  })
})

describe('drops and links', () => {
  it('a team member is linked once and unlinked; a document is attached; folders and a new contact take nothing', async () => {
    const { dropOn } = await import('./dropForTest')
    const { tabs, view } = await mountContact('2')
    const zone = view.find('contact-view')!
    dropOn(zone, 'teamMember', { id: 8, name: 'Sam Staff' })
    await until(() => view.find('contact-linked-user-8'), 'the linked user')
    dropOn(zone, 'teamMember', { id: 8, name: 'Sam Staff' })
    dropOn(zone, 'file', { id: 'ff-1', type: 'file_folder', name: 'Scans' })
    dropOn(zone, 'document', { id: 'doc-3', type: 'document', name: 'Terms' })
    const rows = () => view.find('contact-attachments')!.querySelectorAll<HTMLElement>('[data-testid="attachment-row"]')
    await until(() => rows().length === 1, 'the attachment')
    expect(await calls('POST', '/api/contacts/2/linked-users')).toHaveLength(1)
    expect((await calls('POST', '/api/entity-attachments')).map((r) => r.body)).toEqual([
      { entity_type: 'contact', entity_id: '2', attachable_type: 'document', attachable_id: 'doc-3' },
    ])
    view.find('contact-linked-user-8')!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'user', resource_id: '8' })
    view.find('contact-linked-user-8')!.querySelector<HTMLElement>('button')!.click()
    await until(() => !view.find('contact-linked-user-8'), 'the user unlinked')
    expect(((await api.get('/contacts/2/linked-users')).data as { data: unknown[] }).data).toEqual([])
    view.unmount()

    // A "new" tab takes nothing while its record is still being made.
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/contacts', delayMs: 800, count: 1 })
    const fresh = await mountView(ContactView, { contactId: 'new', tabData: {} }, { pinia: suite.pinia })
    expect(fresh.find('contact-links')).toBeNull()
    dropOn(fresh.find('contact-view')!, 'document', { id: 'doc-3', type: 'document', name: 'Terms' })
    await until(() => fresh.find('contact-title'), 'the new contact')
    await until(() => fresh.find('contact-links'), 'its links')
    expect(await calls('POST', '/api/entity-attachments')).toHaveLength(1)
  })
})

describe('upcoming events', () => {
  it('lists the events the contact attends that are still to come, soonest first, and opens one as its tab', async () => {
    const calendar = ((await api.get('/calendars')).data as { data: Array<{ id: string }> }).data[0].id
    const at = (days: number) => new Date(Date.now() + days * 86_400_000).toISOString()
    const made: Record<string, string> = {}
    for (const [title, days, contact] of [
      ['Review', 9, '2'],
      ['Kick-off', 2, '2'],
      ['Last year', -300, '2'],
      ['Someone else', 3, '1'],
    ] as const) {
      const answer = await api.post('/calendar-events', {
        title,
        start_at: at(days),
        calendar_id: calendar,
        attendees: [{ contact_id: contact, name: 'Guest' }],
      })
      made[title] = (answer.data as { data: { id: string } }).data.id
    }
    const { tabs, view } = await mountContact('2')
    const rows = () => [...view.find('contact-upcoming-events')!.querySelectorAll<HTMLElement>('[data-testid^="contact-event-"]')]
    await until(() => rows().length === 2, 'the coming events')
    expect(rows().map((r) => r.getAttribute('data-testid'))).toEqual([`contact-event-${made['Kick-off']}`, `contact-event-${made.Review}`])
    rows()[0].click()
    expect(tabs.activeTab).toMatchObject({ type: 'calendar_event', resource_id: made['Kick-off'] })
  })
})
