import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../../core/testing/fakeHost'
import { requestsTo } from '../../../core/testing/simulator'

vi.mock('../../../core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../../../core/testing/simulatorSuite')
const { signInTo } = await import('../../../core/testing/session')
const { useInboxStore } = await import('./inbox')
const { useComposeStore } = await import('./compose')
const { useTabsStore } = await import('../../../frame/stores/tabs')
const { runSessionEndHooks } = await import('@core/session/lifecycle')

const { sim } = await simulatorSuite()
// Browsers tag their form data; the test DOM's lacks the tag axios looks for.
Object.defineProperty(FormData.prototype, Symbol.toStringTag, { value: 'FormData', configurable: true })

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

describe('inbox changes', () => {
  it('sets the default inbox, and a refused save puts the old one back', async () => {
    await signInTo(sim, sim.workspaces[0])
    const inbox = useInboxStore()
    await inbox.setDefaultInbox('platform')
    expect((await requestsTo(sim, '/api/user/preferences')).at(-1)?.body).toEqual({ default_inbox_id: 'platform' })
    await sim.control('POST', '/control/faults', { method: 'PUT', path: '/api/user/preferences', status: 500, count: 1 })
    await expect(inbox.setDefaultInbox(1)).rejects.toMatchObject({ response: { status: 500 } })
    expect(inbox.defaultInboxId).toBe('platform')
  })

  it('disconnecting closes the inbox tab and its mail and compose tabs, leaving others and the closed list alone', async () => {
    await signInTo(sim, sim.workspaces[0])
    const inbox = useInboxStore()
    const tabs = useTabsStore()
    await inbox.loadInboxes()
    tabs.openTab('inbox', '1', { inboxId: 1 }, { preview: false })
    tabs.openTab('email', 'msg/001+g=', { inboxId: 1 }, { preview: false })
    tabs.openTab('compose', 'compose-new-1', { inboxId: '1' }, { preview: false })
    tabs.openTab('email', 'hostile-1', { inboxId: 'platform' }, { preview: false })
    expect(await inbox.disconnectInbox(1)).toBe(true)
    expect(tabs.tabs.map((t) => t.resource_id)).toEqual(['hostile-1'])
    expect(tabs.recentlyClosedTabs).toEqual([])
    expect(inbox.inboxes.map((i) => i.id)).toEqual(['platform'])
  })

  it('changes access lists as the owner, and keeps the lock the server answered', async () => {
    await signInTo(sim, sim.workspaces[0])
    const inbox = useInboxStore()
    await inbox.loadInboxes()
    expect((await inbox.loadUsers(1)).map((u) => u.email)).toContain('carl@acme.test')
    await inbox.updatePermissions(1, { data: { denied_user_ids: [21] } })
    expect(inbox.getInboxById(1)).toMatchObject({ permissions: [21], permissions_count: 1 })
    await inbox.togglePermissionsLock(1)
    expect(inbox.getInboxById(1)?.permissions_locked).toBe(true)
  })

  it('sends directly with the lists as JSON fields, and forgets everything at sign-out', async () => {
    await signInTo(sim, sim.workspaces[0])
    const inbox = useInboxStore()
    await inbox.loadInboxes()
    await inbox.sendEmail({
      data: {
        integration_id: 'platform',
        subject: 'Hi',
        body: '<p>x</p>',
        to: [{ address: 'lin@globex.test', name: '' }],
        cc: [],
        attachments: [],
      },
    })
    const state = (await sim.control('GET', '/control/workspaces/acme/mail')) as { sent: unknown[] }
    expect(state.sent.at(-1)).toMatchObject({ subject: 'Hi', to: [{ address: 'lin@globex.test' }] })
    inbox.markTokenExpired(1)
    runSessionEndHooks()
    expect([inbox.inboxes, inbox.tokenExpiredMap]).toEqual([[], {}])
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

describe('draft changes', () => {
  it('creates, updates, attaches within the cap, and sends a draft off the list', async () => {
    await signInTo(sim, sim.workspaces[0])
    const compose = useComposeStore()
    const draft = await compose.createDraft({
      data: { integration_id: 1, subject: 'S', body: '', to: [{ address: 'lin@globex.test', name: '' }], cc: [], bcc: [] },
    })
    expect((await compose.updateDraft(draft.id, { data: { subject: 'Changed' } })).subject).toBe('Changed')
    expect((await compose.getDraft(draft.id)).subject).toBe('Changed')
    const big = new File([new Uint8Array(11 * 1024 * 1024)], 'big.pdf', { type: 'application/pdf' })
    await expect(compose.uploadAttachment(draft.id, big)).rejects.toMatchObject({ response: { status: 422 } })
    const [stored] = await compose.uploadAttachment(draft.id, new File(['x'], 'a.txt', { type: 'text/plain' }))
    expect(stored).toMatchObject({ name: 'a.txt', size: 1 })
    expect(await compose.removeAttachment(draft.id, stored.id)).toEqual([])
    await compose.listDrafts(1)
    await compose.sendDraft(draft.id)
    expect(compose.drafts.some((d) => d.id === draft.id)).toBe(false)
  })
})
