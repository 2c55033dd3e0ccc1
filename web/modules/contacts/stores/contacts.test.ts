import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import { requestsTo } from '../../../core/testing/simulator'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useContactsStore } = await import('./contacts')
const { useTabsStore } = await import('../../../frame/stores/tabs')

const { sim } = await simulatorSuite()

describe('opening a contact', () => {
  it('fetches the record and opens its tab with it; an open tab is only focused', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    const tabs = useTabsStore()
    await contacts.openContact('2')
    expect(tabs.activeTab).toMatchObject({ type: 'contact', resource_id: '2', data: { company: 'Brightwater Ltd' } })
    tabs.openTab('settings', 'settings')
    await contacts.openContact(2)
    expect(tabs.activeTab?.type).toBe('contact')
    expect(tabs.tabs).toHaveLength(2)
    expect(await requestsTo(sim, '/api/contacts/2')).toHaveLength(1)
  })

  it.each([
    ['an unknown contact', 'nope', { status: 404, isNotFound: true, isPermissionDenied: false }],
    ['a refused one', '1', { status: 403, isNotFound: false, isPermissionDenied: true }],
  ])('%s fails with its status and opens nothing', async (_case, id, marks) => {
    await signInTo(sim, sim.workspaces[0])
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/contacts/1', status: 403, count: 1 })
    const contacts = useContactsStore()
    await expect(contacts.openContact(id)).rejects.toMatchObject(marks)
    expect(contacts.error).toBe('Failed to load contact')
    expect(useTabsStore().tabs).toEqual([])
  })
})

const { runSessionEndHooks } = await import('../../../core/session/lifecycle')

const fault = (method: string, path: string, status: number, body?: Record<string, unknown>) =>
  sim.control('POST', '/control/faults', { method, path, status, count: 1, ...(body ? { body } : {}) })
const lastQuery = async (path: string) => (await requestsTo(sim, path)).at(-1)?.query

describe('the contact list', () => {
  it('keeps rows without their heavy parts and takes its paging from the answer', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    contacts.pagination.perPage = 4
    await contacts.fetchContacts(2)
    expect(contacts.contacts.map((c) => c.display_name)).toEqual(['Evergreen Farms', 'Foxglove Studio'])
    for (const row of contacts.filteredContacts)
      for (const heavy of ['data', 'key_contacts', 'activity']) expect(row).not.toHaveProperty(heavy)
    expect(contacts.pagination).toEqual({ currentPage: 2, lastPage: 2, perPage: 4, total: 6 })
    expect(await lastQuery('/api/contacts')).toBe('?page=2&per_page=4&filter%5Bis_active%5D=true')
  })

  it('each filter change loads page 1 with it, and clearing them drops all three', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    expect(contacts.hasActiveFilters).toBe(false)
    await contacts.setSearch('  bright ')
    expect(contacts.contacts.map((c) => c.id)).toEqual(['2'])
    expect(contacts.hasActiveFilters).toBe(true)
    await contacts.setActiveFilter(null)
    expect(await lastQuery('/api/contacts')).toBe('?page=1&per_page=20&search=bright')
    await contacts.setAccountingFilter('xero')
    expect(await lastQuery('/api/contacts')).toBe('?page=1&per_page=20&search=bright&filter%5Baccounting_provider%5D=xero')
    await contacts.clearFilters()
    expect(contacts.filters).toEqual({ search: '', isActive: true, accountingProvider: null })
    expect([contacts.hasActiveFilters, contacts.contacts.length]).toEqual([false, 6])
  })

  it('a failed load says so and keeps the rows it had', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContacts()
    await fault('GET', '/api/contacts', 500)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await contacts.fetchContacts()
    expect([contacts.error, contacts.loading, contacts.contacts.length]).toEqual(['Failed to load contacts', false, 6])
  })
})

describe('contact changes', () => {
  it('creating puts the row first, counts it and opens its tab; the plain form opens nothing', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    const tabs = useTabsStore()
    await contacts.fetchContacts()
    const made = await contacts.createContact({ name: 'Nova Ltd' })
    expect(contacts.contacts[0]).toMatchObject({ id: made.id, display_name: 'Nova Ltd' })
    expect(contacts.contacts[0]).not.toHaveProperty('data')
    expect(contacts.pagination.total).toBe(7)
    expect(tabs.activeTab).toMatchObject({ type: 'contact', resource_id: made.id, data: { name: 'Nova Ltd' } })
    const quiet = await contacts.createContactRecord({ name: 'Quiet Co' })
    expect(tabs.getTab('contact', quiet.id)).toBeNull()
    expect(contacts.contacts.map((c) => c.id).slice(0, 2)).toEqual([quiet.id, made.id])
  })

  it.each([
    ['the server’s message', { error: { message: 'Contact limit reached' } }, 'Contact limit reached'],
    ['the fallback', { message: 'Server Error' }, 'Failed to create contact'],
  ])('a refused create shows %s and is passed on', async (_case, body, shown) => {
    await signInTo(sim, sim.workspaces[0])
    await fault('POST', '/api/contacts', 422, body)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const contacts = useContactsStore()
    await expect(contacts.createContact({ name: 'X' })).rejects.toMatchObject({ response: { status: 422 } })
    expect([contacts.error, contacts.saving, useTabsStore().tabs]).toEqual([shown, false, []])
  })

  it('an update lands in the row, the current contact and the open tab', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContacts()
    await contacts.openContact('2')
    const saved = await contacts.updateContact('2', { name: 'Bright', customer_account_number: null, data: { website: 'b.test' } })
    expect(saved.customer_account_number).toBe('CUST-00002')
    expect(contacts.contacts.find((c) => c.id === '2')).toMatchObject({ name: 'Bright', customer_account_number: 'CUST-00002' })
    expect(contacts.contacts.find((c) => c.id === '2')).not.toHaveProperty('data')
    expect(contacts.currentContactData).toEqual({ website: 'b.test' })
    expect(useTabsStore().getTab('contact', '2')?.data).toMatchObject({ name: 'Bright', data: { website: 'b.test' } })
    await fault('PUT', '/api/contacts/2', 500, { error: { message: 'Locked by accounting' } })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(contacts.updateContact('2', { name: 'Again' })).rejects.toBeTruthy()
    expect(contacts.error).toBe('Locked by accounting')
  })

  it('a logo lands in the row, the current contact and the open tab, and removing it clears all three; a refusal changes nothing', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContacts()
    await contacts.openContact('2')
    // Browsers tag their form data; the test DOM's lacks the tag axios looks for.
    Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: 'FormData', configurable: true })
    const png = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], 'l.png', { type: 'image/png' })
    const set = await contacts.setLogo('2', png)
    expect(set.logo_url).toMatch(/\/storage\/uploads\/contact-logos\/\d+\.png$/)
    const shown = () => [
      contacts.contacts.find((c) => c.id === '2')?.logo_url,
      contacts.currentContact?.logo_url,
      useTabsStore().getTab('contact', '2')?.data?.logo_url,
    ]
    expect(shown()).toEqual([set.logo_url, set.logo_url, set.logo_url])
    const [upload] = await requestsTo(sim, '/api/contacts/2/logo')
    expect(upload.body).toMatchObject({ files: [{ field: 'logo', filename: 'l.png', type: 'image/png' }] })

    const gif = new File(['GIF89a'], 'l.gif', { type: 'image/gif' })
    await expect(contacts.setLogo('2', gif)).rejects.toMatchObject({ response: { status: 422 } })
    expect(shown()).toEqual([set.logo_url, set.logo_url, set.logo_url])

    expect(await contacts.setLogo('2', null)).toEqual({ logo: null, logo_url: null })
    expect(shown()).toEqual([null, null, null])
  })

  it('deleting marks the row and the current contact inactive and closes the tab; a failure answers false', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContacts()
    await contacts.openContact('4')
    expect(await contacts.deleteContact('4')).toBe(true)
    expect([contacts.contacts.find((c) => c.id === '4')?.is_active, contacts.currentContact?.is_active]).toEqual([false, false])
    expect(useTabsStore().getTab('contact', '4')).toBeNull()
    await fault('DELETE', '/api/contacts/5', 500)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await contacts.deleteContact('5')).toBe(false)
    expect(contacts.error).toBe('Failed to delete contact')
  })

  it('lists versions and restores one; failures give an empty list or null with the error', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.updateContact('6', { company: 'Foxglove Two' })
    const versions = await contacts.fetchContactHistory('6')
    expect(versions).toEqual([expect.objectContaining({ id: 1, change_summary: 'Updated company', user: { name: 'Ada Staff' } })])
    expect((await contacts.restoreContactVersion('6', 1))?.display_name).toBe('Foxglove Studio')
    expect(contacts.currentContact?.company).toBe('Foxglove Studio')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await fault('GET', '/api/contacts/6/history', 500)
    expect(await contacts.fetchHistory('6')).toEqual([])
    expect(await contacts.restoreFromHistory('6', 99)).toBeNull()
    expect(contacts.error).toBe('Failed to restore from history')
  })

  it('a pushed record merges into its row without heavy parts and into the current contact', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContacts()
    await contacts.fetchContact('3')
    contacts.handleContactUpdate('3', { id: '3', display_name: 'Cobalt Two', data: { pushed: true }, activity: [] })
    expect(contacts.contacts.find((c) => c.id === '3')).toEqual(expect.objectContaining({ display_name: 'Cobalt Two' }))
    expect(contacts.contacts.find((c) => c.id === '3')).not.toHaveProperty('data')
    expect(contacts.currentContact).toMatchObject({ display_name: 'Cobalt Two', data: { pushed: true }, company: 'Cobalt Freight' })
  })

  it('sharing merges the answer into the current contact; shareable users can be searched', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContact('1')
    const grace = (await contacts.fetchShareableUsers('grace'))[0]
    expect(grace).toMatchObject({ email: 'grace@acme.test' })
    expect((await contacts.fetchShareableUsers()).length).toBeGreaterThan(1)
    await contacts.shareContact('1', { share_with_everyone: false, user_ids: [grace.id] })
    expect(contacts.currentContact).toMatchObject({ is_shared_with_everyone: false })
    expect(contacts.currentContact?.shared_with?.map((u) => u.email).sort()).toEqual(['ada@acme.test', 'grace@acme.test'])
  })

  it('reads the current contact through its getters, and a session end empties the store', async () => {
    await signInTo(sim, sim.workspaces[0])
    const contacts = useContactsStore()
    await contacts.fetchContacts()
    await contacts.fetchContact('1')
    expect([contacts.currentKeyContacts, contacts.currentActivity, contacts.isLinkedToAccounting]).toEqual([[], [], false])
    contacts.currentContact!.accounting = { id: 'xero-1', provider: 'xero' }
    expect(contacts.isLinkedToAccounting).toBe(true)
    runSessionEndHooks()
    expect([contacts.contacts, contacts.currentContact, contacts.pagination.total]).toEqual([[], null, 0])
  })
})
