// The contact tab's other modes against the simulator: account health saving
// itself without the server's figures, invoices by status, billing roles on
// key contacts, the version history and the contact's mails.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo, type LoggedRequest } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { api } = await import('@core/http/api')
const { default: ContactView } = await import('./ContactView.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim, acme } = suite

afterEach(() => document.body.replaceChildren())

async function mountContact(id: string, tabData: Record<string, unknown> = {}) {
  const tabs = useTabsStore(suite.pinia)
  tabs.openTab('contact', id, tabData, { preview: false })
  const view = await mountView(ContactView, { contactId: id, tabData }, { pinia: suite.pinia })
  await until(() => view.find('contact-title'), 'the contact')
  return { tabs, view }
}
const click = (view: { find(id: string): HTMLElement | null }, id: string) => view.find(id)!.click()
const input = (view: { root: HTMLElement }, testId: string) => view.root.querySelector<HTMLInputElement>(`[data-testid="${testId}"] input`)!
const type = (el: HTMLInputElement, value: string) => {
  el.value = value
  el.dispatchEvent(new Event('input'))
}
const calls = async (method: string, path: string) => (await requestsTo(sim, path)).filter((r) => r.method === method)
const query = (r: LoggedRequest) => new URLSearchParams(String(r.query ?? ''))

describe('account health', () => {
  it('loads with the bank accounts, saves 1.5 s after the last change without the server figures, and takes them back', async () => {
    const { view } = await mountContact('2')
    click(view, 'contact-mode-health')
    await until(() => view.text('health-balance') !== '', 'the health')
    expect(view.text('health-balance')).toBe('GBP £1745.00')
    expect(view.text('health-utilisation')).toBe('0%')
    expect((await calls('GET', '/api/tenant-config/bank_accounts')).length).toBe(1)

    type(input(view, 'health-credit_limit'), '1')
    type(input(view, 'health-credit_limit'), '2000')
    // Taken before any wait, so a slow machine cannot shorten the measured delay.
    const lastChange = Date.now()
    await until(() => view.text('health-utilisation') === '87%', 'the gauge following the limit')
    expect(view.find('health-utilisation')!.dataset.colour).toBe('error')
    await vi.waitFor(async () => expect(await calls('PUT', '/api/contacts/2/health')).toHaveLength(1), { timeout: 10000 })
    const [put] = await calls('PUT', '/api/contacts/2/health')
    expect(Date.parse(String(put.time)) - lastChange).toBeGreaterThanOrEqual(1400)
    expect(put.status).toBe(200)
    const body = put.body as Record<string, unknown>
    expect(body.credit_limit).toBe(2000)
    for (const key of ['balance', 'total_invoices_due', 'supplier_balance', '_meta']) expect(body).not.toHaveProperty(key)
    await until(() => view.text('health-status') === 'Saved', 'the saved note')
  })

  it('shows a balance of -600 on a limit of 500 as 100 in the error colour', async () => {
    await sim.control('POST', `/control/workspaces/${acme.slug}/contacts/2/push`, {
      changes: { health: { balance: -600, credit_limit: 500 } },
    })
    const { view } = await mountContact('2', { editorMode: 'health' })
    await until(() => view.text('health-utilisation') === '100%', 'the gauge')
    expect(view.find('health-utilisation')!.dataset.colour).toBe('error')
    expect(view.text('health-balance')).toBe('GBP £-600.00')
    // the asked-for mode is taken once and dropped from the tab
    expect(useTabsStore(suite.pinia).getTab('contact', '2')?.data).not.toHaveProperty('editorMode')
  })

  it('lists invoices by status filter with their colours and opens one as an invoice tab; a supplier sees its bills', async () => {
    const { tabs, view } = await mountContact('2', { editorMode: 'health' })
    await until(() => view.find('invoice-row-inv-1'), 'the invoices')
    expect(view.find('invoice-status-inv-12')!.className).toContain('text-error')
    expect(view.find('invoice-status-inv-11')!.className).toContain('text-success')
    click(view, 'invoices-filter-unpaid')
    await until(() => !view.find('invoice-row-inv-11'), 'the unpaid invoices')
    const last = query((await requestsTo(sim, '/api/accounting/invoices')).at(-1)!)
    expect([last.get('contact_id'), last.get('type'), last.get('status'), last.get('per_page')]).toEqual([
      '2',
      'sales_invoice',
      'awaiting_approval,awaiting_payment',
      '10',
    ])
    click(view, 'invoice-row-inv-1')
    expect(tabs.activeTab).toMatchObject({ type: 'invoice', resource_id: 'inv-1', data: { name: 'INV-0001' } })
    view.unmount()

    const supplier = await mountContact('1', { editorMode: 'health' })
    await until(() => supplier.view.find('invoice-row-bill-1'), 'the bills')
    expect(supplier.view.find('health-credit_limit')).toBeNull()
    expect(supplier.view.text('health-supplier_balance')).toBe('GBP £640.00')
  })
})

describe('billing roles', () => {
  it('ticks roles on key contacts, saves them once shortly after the last tick, and never saves a blank-named one', async () => {
    await api.put('/contacts/2', {
      key_contacts: [
        { name: 'Ben Bright', email: 'ben@brightwater.test', billing_roles: [] },
        { name: '  ', email: 'nobody@brightwater.test' },
      ],
    })
    const { view } = await mountContact('2')
    click(view, 'contact-mode-billing')
    await until(() => view.find('billing-0-statements'), 'the roles')
    expect(view.root.querySelector('[data-testid="billing-roles"] thead')!.textContent).toContain('Remittances')
    const before = (await calls('PUT', '/api/contacts/2')).length
    input(view, 'billing-0-invoices').click()
    input(view, 'billing-0-statements').click()
    await vi.waitFor(async () => expect((await calls('PUT', '/api/contacts/2')).length).toBe(before + 1), { timeout: 10000 })
    await new Promise((r) => setTimeout(r, 700))
    const puts = await calls('PUT', '/api/contacts/2')
    expect(puts.length).toBe(before + 1)
    expect((puts.at(-1)!.body as { key_contacts: unknown[] }).key_contacts).toEqual([
      { name: 'Ben Bright', email: 'ben@brightwater.test', billing_roles: ['invoices', 'statements'] },
    ])
    expect((await calls('GET', '/api/contacts/billing-roles')).length).toBe(1)
  })
})

describe('history and mails', () => {
  it('lists versions newest first and restores one into the view', async () => {
    await api.put('/contacts/2', { company: 'Brightwater Renamed' })
    const { view } = await mountContact('2')
    await until(() => view.text('contact-title') === 'Brightwater Renamed', 'the renamed contact')
    click(view, 'contact-mode-history')
    await until(() => view.find('history-version-1'), 'the versions')
    expect(view.text('history-version-1')).toContain('Updated company')
    expect(view.text('history-version-1')).toContain('by Ada')
    click(view, 'history-restore-1')
    await until(() => view.text('contact-title') === 'Brightwater Ltd', 'the restored contact')
    expect(view.find('contact-history')).toBeNull()
    // back in the mode it came from, the form, which holds the restored values
    expect(input(view, 'contact-field-company').value).toBe('Brightwater Ltd')
  })

  it('pages the contact’s mails by 20, shows senders and cut subjects, and opens a mail as an email tab', async () => {
    const { tabs, view } = await mountContact('2', { editorMode: 'email' })
    await until(() => view.find('email-row-m-2-1'), 'the mails')
    const first = view.find('email-row-m-2-1')!.textContent!
    expect(first).toContain('ben@brightwater.test')
    expect(first).toContain('…')
    expect(view.text('email-row-m-2-2')).toContain('Ben Brightwater')
    ;(view.root.querySelector('[data-testid="emails-pages"] button[aria-label*="2"]') as HTMLElement).click()
    await until(() => view.find('email-row-m-2-21'), 'page 2')
    expect(query((await requestsTo(sim, '/api/contacts/2/emails')).at(-1)!).get('page')).toBe('2')
    click(view, 'email-row-m-2-21')
    expect(tabs.activeTab).toMatchObject({
      type: 'email',
      resource_id: 'pm-2-21',
      data: { inboxId: 'inbox-1', messageId: 'pm-2-21', senderEmail: 'ben@brightwater.test', folderId: 'INBOX' },
    })
  })
})
