// The personal assistant's list against the simulator: archiving chosen goals
// behind the confirmation, the read-only history, and a late answer for the
// list that is no longer shown.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { mergeExtensionMessages } = await import('@core/i18n')
const { default: enUS } = await import('../lang/en-US.json')
const { default: PersonalAssistantView } = await import('./PersonalAssistantView.vue')

mergeExtensionMessages(enUS)
const { signInTo } = await import('@core/testing/session')
const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test'),
  )
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  view?.unmount()
  view = null
})

const cards = () => [...document.querySelectorAll<HTMLElement>('[data-testid="pa-goal-card"]')].map((c) => c.textContent ?? '')
const listLoads = async () => (await requestsTo(sim, '/api/personal-assistant')).filter((r) => r.method === 'GET')

async function open() {
  view = await mountView(PersonalAssistantView, {}, { pinia: suite.pinia })
  await until(() => cards().length === 2, 'the active goals')
}

describe('the personal assistant list', () => {
  it('archives the chosen goals only after the confirmation and shows them in the history, read-only', async () => {
    await open()
    expect(view!.find('pa-archive')).toBeNull()
    document.querySelectorAll<HTMLElement>('[data-testid="pa-select"] input')[1].click()
    await until(() => view!.find('pa-archive'), 'the archive button')
    view!.find('pa-archive')!.click()
    await until(() => view!.find('pa-archive-confirm'), 'the confirmation')
    expect(view!.text('pa-archive-dialog')).toContain('Archived assistants become a read-only history.')
    expect((await requestsTo(sim, '/api/personal-assistant/archive')).length).toBe(0)
    view!.find('pa-archive-confirm')!.click()

    await until(() => cards().length === 1, 'the list without the archived goal')
    const [archive] = await requestsTo(sim, '/api/personal-assistant/archive')
    expect(archive.body).toEqual({ ids: [2] })
    expect(cards()[0]).toContain('Weekly sales digest')

    view!.find('pa-history')!.click()
    await until(() => view!.find('pa-archived-title') && cards().length === 2, 'the history')
    expect(cards().some((c) => c.includes('Invoice chaser'))).toBe(true)
    expect(document.querySelector('[data-testid="pa-select"]')).toBeNull()
    expect(view!.find('pa-continue')).toBeNull()
    document.querySelector<HTMLElement>('[data-testid="pa-goal-card"]')!.click()
    await new Promise((r) => setTimeout(r, 50))
    expect(view!.find('pa-goal-title')).toBeNull()
  })

  it('drops a late answer for the active goals once the history is shown', async () => {
    await open()
    view!.find('pa-history')!.click()
    await until(() => cards().length === 1 && cards()[0].includes('Old newsletter'), 'the history')

    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/personal-assistant', delayMs: 600, count: 1 })
    view!.find('pa-archived-back')!.click()
    await until(
      async () => ((await sim.control('GET', '/control/faults')) as { faults: unknown[] }).faults.length === 0,
      'the slow load under way',
    )
    view!.find('pa-history')!.click()
    await until(async () => (await listLoads()).length === 4, 'both loads answered')
    await new Promise((r) => setTimeout(r, 50))
    expect(cards()).toHaveLength(1)
    expect(cards()[0]).toContain('Old newsletter')
  })

  it('shows what an open goal targets, its research and its governance', async () => {
    view = await mountView(PersonalAssistantView, { goalId: 1 }, { pinia: suite.pinia })
    await until(() => view!.find('pa-governance'), 'the goal')
    expect(view.text('pa-targets')).toContain('Channels: email')
    expect(view.text('pa-targets')).not.toContain('slack')
    expect(view.text('pa-targets')).toContain('Recurrence: weekly')
    expect(view.find('pa-reviews-first')).not.toBeNull()
    expect(view.text('pa-research')).toContain('Web research: No')
    expect(view.text('pa-governance')).toContain('Tools enabled: searchContacts')
    const credential = view.find('pa-credential')!
    expect([credential.dataset.status, credential.textContent]).toEqual(['available', expect.stringContaining('HubSpot')])
    expect(view.find('pa-missing-credentials')).toBeNull()
  })
})
