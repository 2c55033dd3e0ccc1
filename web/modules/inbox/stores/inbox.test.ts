import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import { requestsTo } from '../../../core/testing/simulator'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useInboxStore } = await import('./inbox')
const { useComposeStore } = await import('./compose')

const { sim } = await simulatorSuite()

describe('the inbox list', () => {
  it('loads the inboxes from a plain list, then refreshes tokens and reads the default inbox', async () => {
    await signInTo(sim, sim.workspaces[0])
    await sim.control('DELETE', '/control/requests')
    const inbox = useInboxStore()
    const loaded = await inbox.loadInboxes()
    expect(loaded.map((i) => i.id)).toEqual([1, 'platform'])
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/inbox/inboxes/refresh-tokens')).toHaveLength(1))
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/user/preferences')).toHaveLength(1))
    expect(inbox.hasInboxes).toBe(true)
  })

  it('a failed load is passed on', async () => {
    await signInTo(sim, sim.workspaces[0])
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/inbox/inboxes', status: 500, count: 1 })
    await expect(useInboxStore().loadInboxes()).rejects.toMatchObject({ response: { status: 500 } })
    expect(useInboxStore().loading).toBe(false)
  })

  it('merges a connected inbox into its entry, counts unread mail and caches message summaries only', () => {
    const inbox = useInboxStore()
    inbox.setInboxesState([{ id: 1, email: 'a@x.test' }])
    inbox.addInbox({ id: '1', name: 'Renamed' })
    inbox.addInbox({ id: 'platform', email: 'p@x.test' })
    inbox.setUnread('platform', 3)
    inbox.setUnread(1, '2')
    expect(inbox.inboxes).toEqual([
      { id: 1, email: 'a@x.test', name: 'Renamed', unread: 2 },
      { id: 'platform', email: 'p@x.test', unread: 3 },
    ])
    expect(inbox.totalUnread).toBe(5)
    inbox.cacheMessages(1, {
      messages: [{ id: 'm', subject: 'Hi', body: '<p>secret</p>' }],
      folderId: 'inbox',
      page: 1,
      pageTokens: { 2: 'tok' },
      search: '',
      pagination: null,
    })
    expect(inbox.getCachedMessages('1')?.messages).toEqual([{ id: 'm', subject: 'Hi' }])
    inbox.removeInbox(1)
    expect([inbox.inboxes.map((i) => i.id), inbox.getCachedMessages(1)]).toEqual([['platform'], null])
  })
})

describe('drafts', () => {
  it('lists the drafts of one inbox and counts them', async () => {
    await signInTo(sim, sim.workspaces[0])
    const compose = useComposeStore()
    expect((await compose.listDrafts(1)).map((d) => d.id)).toEqual(['dr-1', 'dr-2'])
    expect(compose.drafts).toHaveLength(2)
    expect(await compose.getDraftCount('platform')).toBe(0)
  })
})
