import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { requestsTo } = await import('@core/testing/simulator')
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { useGenerativeUIStore } = await import('./generativeUI')

const { sim, acme } = await simulatorSuite({ simulator: { wsScheme: 'http' }, clearStorage: true })
const grace = () => acme.users.find((u) => u.email === 'grace@acme.test')!
const channel = () => `private-tenant.acme_db.user.${grace().id}`
const step = (id: string | number) => sim.control('POST', `/control/workspaces/acme/stories/${id}/step`)
const config = (over = {}) => ({
  extension_ids: ['invoices', 'contacts'],
  budget_cents: 50,
  market_analysis: false,
  date_range: { preset: 'month', from: null, to: null },
  projections: { enabled: false, horizon: 'quarter' },
  excluded: [],
  ...over,
})

async function signedIn() {
  await signInTo(sim, acme, grace())
  await sim.control('PUT', '/control/workspaces/acme/stories', { step_ms: 0 })
  vi.spyOn(console, 'error').mockImplementation(() => {})
  return useGenerativeUIStore()
}

async function listening() {
  const store = await signedIn()
  initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
  await vi.waitFor(() => expect(realtimeState.value).toBe('connected'))
  await store.openStory(grace().id)
  await vi.waitFor(async () => {
    const socket = (await sim.control('GET', `/control/sockets/${window.Echo!.socketId()}`)) as { channels: string[] }
    expect(socket.channels).toContain(channel())
  })
  return store
}

describe('opening stories', () => {
  it('loads options, runs and templates together and opens the newest run with its spending', async () => {
    const store = await signedIn()
    await store.openStory(grace().id)
    expect(store.story.options?.max_sections).toBe(12)
    expect(store.story.templates.map((t) => t.id)).toEqual(['stpl-1'])
    expect(store.story.run?.id).toBe('story-1')
    expect(store.story.view).toBe('canvas')
    expect(store.story.sections.map((s) => s.id)).toEqual(['sec-1', 'sec-2'])
    expect(store.story.budget).toEqual({ spent_cents: 45, budget_cents: 100, balance_cents: null })
    store.closeStory()
    expect([store.story.view, store.story.run, store.story.sections]).toEqual([null, null, []])
  })

  it('a failed load leaves the defaults and ends loading', async () => {
    const store = await signedIn()
    await sim.control('POST', '/control/faults', { path: '/api/generative-ui/story/options', status: 500, body: {} })
    await store.openStory(grace().id)
    expect(store.story.options?.budget).toEqual({ min: 5, max: 2000 })
    expect(store.story.loading).toBe(false)
  })
})

describe('a run', () => {
  it('starts with no sections, its own budget and the canvas, and the list reloads', async () => {
    const store = await signedIn()
    store.story.removedIds = ['sec-1']
    const run = await store.startStory(config())
    expect(run?.status).toBe('queued')
    expect([store.story.view, store.story.sections, store.story.removedIds]).toEqual(['canvas', [], []])
    expect(store.story.budget).toEqual({ spent_cents: 0, budget_cents: 50, balance_cents: null })
    await vi.waitFor(() => expect(store.story.runs[0]?.id).toBe(run?.id))
  })

  it('a refused start is passed on and ends loading with the previous view', async () => {
    const store = await signedIn()
    await store.openStory(grace().id)
    await expect(store.startStory(config({ budget_cents: 1 }))).rejects.toMatchObject({ response: { status: 422 } })
    expect([store.story.loading, store.story.run?.id]).toEqual([false, 'story-1'])
  })

  it('fills section by section from the pushes until it is capped', async () => {
    const store = await listening()
    const run = (await store.startStory(config({ extension_ids: ['invoices', 'contacts', 'deals'], budget_cents: 35 })))!
    await step(run.id)
    await vi.waitFor(() => expect(store.story.run?.status).toBe('running'))
    for (const count of [1, 2]) {
      await step(run.id)
      await vi.waitFor(() => expect(store.story.sections).toHaveLength(count))
      await vi.waitFor(() => expect(store.story.budget.spent_cents).toBe(count * 15))
    }
    await step(run.id)
    await vi.waitFor(() => expect(store.story.run?.status).toBe('capped'))
    await vi.waitFor(() => expect(store.story.run?.credits_spent_cents).toBe(30))
    expect(store.story.budget.balance_cents).not.toBeNull()
  })

  it('ignores events of a run that is not open', async () => {
    const store = await listening()
    const other = (await store.startStory(config()))!
    await store.openStoryRun('story-1')
    const before = JSON.stringify(store.story)
    const asked = (await requestsTo(sim, '/api/generative-ui/story/story-1')).length
    await step(other.id)
    await step(other.id)
    await sim.control('POST', '/control/events', {
      channel: channel(),
      event: '.spotlight.story',
      data: { run_id: other.id, type: 'status', status: 'failed', spent_cents: 999 },
    })
    // a push for the open run after them shows the earlier ones were heard
    await sim.control('POST', '/control/events', {
      channel: channel(),
      event: '.spotlight.story',
      data: { run_id: 'story-1', type: 'budget' },
    })
    await vi.waitFor(() => expect(store.story.budget.spent_cents).toBe(45))
    expect(JSON.stringify({ ...store.story, budget: JSON.parse(before).budget })).toBe(before)
    expect((await requestsTo(sim, '/api/generative-ui/story/story-1')).length).toBe(asked)
  })

  it('keeps the previous budget figures for a budget event without them', () => {
    const store = useGenerativeUIStore()
    store.story.run = { id: 'r', status: 'running' }
    store.story.budget = { spent_cents: 20, budget_cents: 50, balance_cents: 300 }
    store.handleStoryEvent({ run_id: 'r', type: 'budget', spent_cents: 35 })
    expect(store.story.budget).toEqual({ spent_cents: 35, budget_cents: 50, balance_cents: null })
  })
})

describe('templates', () => {
  it('saves the removed sections as exclusions and deletes a template', async () => {
    const store = await signedIn()
    await store.openStory(grace().id)
    store.toggleSectionRemoved('sec-2')
    store.toggleSectionRemoved('sec-1')
    store.toggleSectionRemoved('sec-1')
    const saved = await store.saveStoryTemplate('Invoices only')
    const [post] = (await requestsTo(sim, '/api/generative-ui/story/story-1/template')).filter((r) => r.method === 'POST')
    expect(post.body).toEqual({ name: 'Invoices only', excluded: [{ type: 'domain_analysis', extension_id: 'invoices' }] })
    expect(store.story.templates.map((t) => t.id)).toEqual(['stpl-1', saved?.id])
    await store.deleteStoryTemplate('stpl-1')
    expect(store.story.templates.map((t) => t.id)).toEqual([saved?.id])
  })
})
