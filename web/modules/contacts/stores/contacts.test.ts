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
