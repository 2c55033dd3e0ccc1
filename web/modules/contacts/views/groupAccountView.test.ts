// The group-account tab against the simulator: a new account made once, its
// linked contacts and users by drops and paging, and its health.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { api } = await import('@core/http/api')
const { dropOn } = await import('./dropForTest')
const { default: GroupAccountView } = await import('./GroupAccountView.vue')

const suite = await simulatorSuite({ signIn: true })
const { sim, acme } = suite

afterEach(() => document.body.replaceChildren())

async function mountAccount(id: string, tabData: Record<string, unknown> = {}) {
  const tabs = useTabsStore(suite.pinia)
  tabs.openTab('group_account', id, tabData, { preview: false })
  const view = await mountView(GroupAccountView, { groupAccountId: id, tabData }, { pinia: suite.pinia })
  await until(() => view.find('group-account-title'), 'the account')
  return { tabs, view }
}
const calls = async (method: string, path: string) => (await requestsTo(sim, path)).filter((r) => r.method === method)

describe('a new group account', () => {
  it('is created once from the form, takes its id and saves later edits to it', async () => {
    const { tabs, view } = await mountAccount('new', { name: 'Orbit' })
    const name = view.root.querySelector<HTMLInputElement>('[data-testid="group-account-field-name"] input')!
    expect(name.value).toBe('Orbit')
    name.value = 'Orbit Holdings'
    name.dispatchEvent(new Event('input'))
    await vi.waitFor(async () => expect(await calls('POST', '/api/group-accounts')).toHaveLength(1), { timeout: 10000 })
    const [post] = await calls('POST', '/api/group-accounts')
    expect(post.body).toMatchObject({ name: 'Orbit Holdings', data: { name: 'Orbit Holdings' }, key_contacts: [] })
    await until(() => view.find('group-account-preview'), 'the preview of the created account')
    expect(tabs.activeTab).toMatchObject({ type: 'group_account', resource_id: 'ga-2' })

    view.find('group-account-mode-form')!.click()
    await until(() => view.find('group-account-field-name'), 'the form')
    const again = view.root.querySelector<HTMLInputElement>('[data-testid="group-account-field-name"] input')!
    again.value = 'Orbit Group'
    again.dispatchEvent(new Event('input'))
    await vi.waitFor(async () => expect(await calls('PUT', '/api/group-accounts/ga-2')).toHaveLength(1), { timeout: 10000 })
    expect((await calls('POST', '/api/group-accounts')).length).toBe(1)
  })
})

describe('linked contacts and users', () => {
  it('links a dropped contact, shows its name, and a second drop of it shows no error', async () => {
    const { view } = await mountAccount('ga-1')
    const errors = vi.spyOn(console, 'error')
    dropOn(view.root.firstElementChild as HTMLElement, 'contact', { id: '2', type: 'contact', display_name: 'Brightwater Ltd' })
    await until(() => view.find('linked-contact-2'), 'the linked contact')
    expect(view.text('group-account-linked')).toBe('Brightwater Ltd linked')
    dropOn(view.root.firstElementChild as HTMLElement, 'contact', { id: '2', type: 'contact', display_name: 'Brightwater Ltd' })
    await vi.waitFor(async () =>
      expect((await calls('POST', '/api/group-accounts/ga-1/contacts')).map((r) => r.status)).toEqual([200, 409]),
    )
    expect(view.root.querySelectorAll('[data-testid^="linked-contact-"]')).toHaveLength(1)
    expect(errors).not.toHaveBeenCalled()
  })

  it('links a dropped team member once and opens linked rows as their tabs', async () => {
    const { tabs, view } = await mountAccount('ga-1')
    const member = acme.users[1]
    dropOn(view.root.firstElementChild as HTMLElement, 'teamMember', { id: member.id, name: member.name })
    await until(() => view.find(`linked-user-${member.id}`), 'the linked user')
    dropOn(view.root.firstElementChild as HTMLElement, 'teamMember', { id: member.id, name: member.name })
    await new Promise((r) => setTimeout(r, 100))
    expect(await calls('POST', '/api/group-accounts/ga-1/users')).toHaveLength(1)
    view.find(`linked-user-${member.id}`)!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'user', resource_id: String(member.id) })
  })

  it('a dropped document is attached to the account and opens as its tab; a folder is not attached', async () => {
    const { tabs, view } = await mountAccount('ga-1')
    const zone = view.root.firstElementChild as HTMLElement
    dropOn(zone, 'file', { id: 'ff-2', type: 'file_folder', name: 'Contracts' })
    dropOn(zone, 'document', { id: 'doc-5', type: 'document', name: 'Framework agreement' })
    const rows = () => view.find('group-account-attachments')!.querySelectorAll<HTMLElement>('[data-testid="attachment-row"]')
    await until(() => rows().length === 1, 'the attachment')
    expect((await calls('POST', '/api/entity-attachments')).map((r) => r.body)).toEqual([
      { entity_type: 'group_account', entity_id: 'ga-1', attachable_type: 'document', attachable_id: 'doc-5' },
    ])
    rows()[0].click()
    expect(tabs.activeTab).toMatchObject({ type: 'document', resource_id: 'doc-5' })
  })

  it('unlinking the only contact on page 2 shows page 1', async () => {
    await sim.control('POST', `/control/workspaces/${acme.slug}/seed`, { contacts: { count: 16 } })
    const seeded = (await api.get('/contacts', { params: { search: 'seeded', per_page: 16 } })).data.data as Array<{ id: string }>
    for (const c of seeded) await api.post(`/group-accounts/ga-1/contacts`, { contact_id: c.id })
    const { view } = await mountAccount('ga-1')
    await until(() => view.root.querySelectorAll('[data-testid^="linked-contact-"]').length === 15, 'page 1')
    ;(view.root.querySelector('[data-testid="group-account-contact-pages"] button[aria-label*="2"]') as HTMLElement).click()
    await until(() => view.root.querySelectorAll('[data-testid^="linked-contact-"]').length === 1, 'page 2')
    ;(view.root.querySelector('[data-testid^="unlink-contact-"]') as HTMLElement).click()
    await until(() => view.root.querySelectorAll('[data-testid^="linked-contact-"]').length === 15, 'page 1 again')
    const pages = (await calls('GET', '/api/group-accounts/ga-1/contacts')).map((r) => new URLSearchParams(String(r.query)).get('page'))
    expect(pages).toEqual(['1', '2', '1'])
    expect(view.find('group-account-contact-pages')).toBeNull()
  })
})

describe('group-account health', () => {
  it('saves its KYC status with the other fields', async () => {
    const { view } = await mountAccount('ga-1')
    view.find('group-account-mode-health')!.click()
    await until(() => view.find('health-kyc_status'), 'the health')
    const limit = view.root.querySelector<HTMLInputElement>('[data-testid="health-credit_limit"] input')!
    limit.value = '900'
    limit.dispatchEvent(new Event('input'))
    await vi.waitFor(async () => expect(await calls('PUT', '/api/group-accounts/ga-1/health')).toHaveLength(1), { timeout: 10000 })
    const [put] = await calls('PUT', '/api/group-accounts/ga-1/health')
    expect(put.status).toBe(200)
    expect(put.body).toMatchObject({ kyc_status: 'pending', credit_limit: 900 })
  })
})
