import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../../core/testing/fakeHost'
import { requestsTo } from '../../core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('../../core/testing/simulatorSuite')
const { signInTo } = await import('../testing/signedIn')
const { useHelpBuddyStore, HISTORY_TURNS } = await import('../stores/helpBuddy')
const { useTabsStore } = await import('../stores/tabs')
const { parseStops } = await import('./walkthroughScript')
const { actionTarget, navigateTo } = await import('./guidedNavigation')
const { splitEntries, formatReward, resultTextKey } = await import('./referral')
const { runSessionEndHooks } = await import('../../core/session/lifecycle')

const { sim, acme } = await simulatorSuite()

const activeTab = () => {
  const tab = useTabsStore().activeTab
  return tab && { type: tab.type, resource_id: tab.resource_id, data: tab.data }
}

describe('walkthrough scripts', () => {
  it('split into stops with targets and trimmed text', () => {
    const stops = parseStops(
      '# Intro\nignored\n\n## Stop 1: Settings\ntarget: settings\n  Set up your brand.  \n\n## Stop 2: Done\nAll set.\nEnjoy.\n## Not a stop\nstill stop 2',
    )
    expect(stops).toEqual([
      { title: 'Settings', target: 'settings', text: 'Set up your brand.' },
      { title: 'Done', target: null, text: 'All set.\nEnjoy.\n## Not a stop\nstill stop 2' },
    ])
    expect(parseStops('no stops here')).toEqual([])
  })
})

describe('navigation targets', () => {
  it.each([
    ['settings', { type: 'settings', resource_id: 'settings', data: { initialSection: 'general' } }],
    ['team', { type: 'settings', resource_id: 'settings', data: { initialSection: 'team' } }],
    ['contacts', { type: 'native_contacts', resource_id: 'list' }],
    ['tasks', { type: 'native_tasks', resource_id: 'list' }],
    ['help', { type: 'help', resource_id: 'help' }],
    [
      'ext_trades',
      { type: 'native_trades', resource_id: 'list', data: { extensionId: 'ext_trades', extension_id: 'ext_trades', entity: 'trades' } },
    ],
    [
      'ext_trades:job_requests',
      { type: 'native_trades_job_requests', data: { name_key: 'ext_trades.jobRequests.title', entity: 'job_requests' } },
    ],
  ])('%s opens %o', (target, tab) => {
    expect(navigateTo(target)).toBe(true)
    expect(activeTab()).toMatchObject(tab)
  })

  it.each(['https://evil.test', 'javascript:alert(1)', 'ext_../x', 'ext_a:b/c', 'native_contacts', '', 42])('refuses %j', (target) => {
    expect(navigateTo(target)).toBe(false)
    expect(useTabsStore().tabs).toEqual([])
  })

  it.each([
    [{ type: 'open_entity', entity_type: 'extension_section', entity_id: 'ext_trades', section: 'jobs' }, 'ext_trades:jobs'],
    [{ type: 'open_entity', entity_type: 'extension', entity_id: 'ext_trades' }, 'ext_trades'],
    [{ type: 'open_core_section', section: 'inbox' }, 'inbox'],
    [{ type: 'open_core_section', section: 'https://evil.test' }, null],
    [{ type: 'open_url', url: 'https://evil.test' }, null],
    [{ type: 'run_script', code: 'alert(1)' }, null],
    [{ type: 'open_entity', entity_type: 'contact', entity_id: '7' }, null],
    [null, null],
  ])('chat action %o leads to %s', (action, target) => expect(actionTarget(action as never)).toBe(target))
})

describe('a guided tour', () => {
  it('loads the core script before the walkthrough, opens each stop and narrates it once', async () => {
    await signInTo(sim, acme)
    const buddy = useHelpBuddyStore()
    await buddy.startTour('contacts', 'Contacts')
    expect(buddy.stopCount).toBe(3)
    expect(buddy.currentStop?.title).toBe('Your dashboard')
    expect(activeTab()).toMatchObject({ type: 'help' })
    buddy.next()
    expect(activeTab()).toMatchObject({ type: 'settings', data: { initialSection: 'general' } })
    await vi.waitFor(() => expect(buddy.tour!.stops[1].narration).toBe('Settings. Settings hold your branding, team and billing.'))
    buddy.back()
    buddy.next()
    await vi.waitFor(async () => expect((await requestsTo(sim, '/api/help-buddy/narrate')).length).toBe(2))
    expect((await requestsTo(sim, '/api/help-buddy/walkthrough/core')).length).toBe(1)
    buddy.next()
    await vi.waitFor(() => expect(buddy.currentStop?.narration).toBeTruthy())
    buddy.next()
    expect(buddy.tour).toBeNull()
    expect((await requestsTo(sim, '/api/help-buddy/narrate')).length).toBe(3)
  })

  it('a 402 on narration stops further narration for the session', async () => {
    await signInTo(sim, acme)
    await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/help-buddy/narrate', status: 402, count: 1 })
    const buddy = useHelpBuddyStore()
    await buddy.startTour('core', 'Basics')
    await vi.waitFor(() => expect(buddy.outOfCredits).toBe(true))
    buddy.next()
    await new Promise((r) => setTimeout(r, 100))
    expect((await requestsTo(sim, '/api/help-buddy/narrate')).length).toBe(1)
    expect(buddy.currentStop?.narration).toBeUndefined()
  })

  it('the walkthroughs, an open panel and spent credits end with the session', async () => {
    await signInTo(sim, acme)
    const buddy = useHelpBuddyStore()
    await buddy.init()
    expect(buddy.walkthroughs.length).toBeGreaterThan(0)
    buddy.open()
    buddy.$patch({ outOfCredits: true })
    runSessionEndHooks()
    expect([buddy.initialized, buddy.visible, buddy.walkthroughs, buddy.outOfCredits]).toEqual([false, false, [], false])
  })
})

describe('the help chat', () => {
  it(`sends at most the ${HISTORY_TURNS} turns before the new message and runs allowed actions`, async () => {
    await signInTo(sim, acme)
    const buddy = useHelpBuddyStore()
    for (let i = 0; i < 7; i++) await buddy.send(`question ${i}`)
    expect(buddy.messages).toHaveLength(14)
    await buddy.send('open settings please')
    const last = (await requestsTo(sim, '/api/help-buddy/chat')).at(-1)!.body as { history: unknown[]; message: string }
    expect(last.history).toHaveLength(HISTORY_TURNS)
    expect(last.history[0]).toEqual({ role: 'assistant', content: 'You asked: question 1' })
    expect(activeTab()).toMatchObject({ type: 'settings' })
    expect(buddy.messages.at(-1)).toEqual({ role: 'assistant', content: 'You asked: open settings please' })
  })

  it.each([
    ['I am out of credit', 'helpBuddy.outOfCredits', true],
    ['fails', 'helpBuddy.sendFailed', false],
  ])('%j shows %s', async (message, error, outOfCredits) => {
    await signInTo(sim, acme)
    if (message === 'fails')
      await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/help-buddy/chat', status: 500, count: 1 })
    const buddy = useHelpBuddyStore()
    await buddy.send(message)
    expect(buddy.chatError).toBe(error)
    expect(buddy.outOfCredits).toBe(outOfCredits)
  })

  it('a panel that appeared by itself asks before closing; one the user opened just closes', async () => {
    await signInTo(sim, acme)
    const buddy = useHelpBuddyStore()
    buddy.$patch({ visible: true, autoAppeared: true })
    buddy.requestClose()
    expect(buddy.dismissDialog).toBe(true)
    await buddy.dismiss('never')
    expect(buddy.visible).toBe(false)
    expect((await requestsTo(sim, '/api/help-buddy/dismiss'))[0].body).toEqual({ mode: 'never' })
    buddy.open()
    buddy.requestClose()
    expect(buddy.visible).toBe(false)
    expect(buddy.dismissDialog).toBe(false)
  })
})

describe('referral entries', () => {
  it('split at commas, semicolons and line breaks', () => {
    expect(splitEntries('a@x.test, b@x.test;c@x.test\n\n , ')).toEqual(['a@x.test', 'b@x.test', 'c@x.test'])
  })

  it('format the reward, falling back to the code for an unknown currency', () => {
    expect(formatReward(50, 'GBP', 'en-GB')).toBe('£50.00')
    expect(formatReward(5, 'NOPE1', 'en-GB')).toBe('NOPE1 5.00')
  })

  it.each([
    ['self', 'network.gc_re_result_self'],
    ['already_member', 'network.gc_re_result_member'],
    ['something_new', 'network.gc_re_result_failed'],
    [null, 'network.gc_re_result_failed'],
  ])('result %s reads %s', (error, key) => expect(resultTextKey(error)).toBe(key))
})
