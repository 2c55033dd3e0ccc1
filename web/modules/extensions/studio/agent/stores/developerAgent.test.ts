// The developer agent against the simulator's reply scripts: the side events
// of each framing, an error event that the end of the stream must not undo, a
// refusal for want of credit, what the request carries, one agent per brief
// and step, and a stream cut when its view goes.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { freshToken, requestsTo, trustingFetch } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { bindWorkspace } = await import('@core/http/globalClient')
const { setDeveloperBearer } = await import('../../stores/developerBearer')
const { useExtensionStudioStore } = await import('../../stores/extensionStudio')
const { useDeveloperAgentStore } = await import('./developerAgent')

const { sim, acme } = await simulatorSuite({ clearStorage: true })

const REPLY = 'Looking at your brief — moving on.'
const script = (name: string) => sim.control('POST', '/control/sse/agent', { script: name })
const setBalance = (cents: number) => sim.control('PUT', '/control/developer-agents/balance', { balance_usd_cents: cents })
const messagesPath = (id: unknown) => `/api/developer/agents/${id}/messages`

beforeEach(async () => {
  vi.stubGlobal('fetch', trustingFetch(sim))
  vi.spyOn(console, 'error').mockImplementation(() => {})
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(await freshToken(sim, acme))
  await sim.control('PUT', '/control/developer-agents/briefs/31', {
    name: 'Agent Brief',
    status: 'plan_review',
    developer_extension_id: null,
    plan_user: { summary: 'A plan', pm_ready: false, pm_missing: ['audience'] },
  })
})

afterEach(() => {
  useDeveloperAgentStore().resetAgent()
  setDeveloperBearer(null)
  vi.unstubAllGlobals()
})

/** The agent of brief 31's plan review, made current, with brief 31 open. */
async function openAgent() {
  const studio = useExtensionStudioStore()
  await studio.loadBrief(31)
  const agent = useDeveloperAgentStore()
  await agent.initStepAgent(101, 31, 'plan_review')
  expect(agent.currentAgentId).not.toBeNull()
  return { agent, studio }
}

describe('a reply of the developer agent', () => {
  it.each(['full', 'crlf', 'split-event'])('"%s" appends the text and applies every side event', async (name) => {
    await script(name)
    const { agent, studio } = await openAgent()
    const before = (await requestsTo(sim, '/api/developer/studio/31')).length
    await agent.sendMessage('Is the plan ready?', ['@brief'])

    expect(agent.streamStatus).toBe('complete')
    expect(agent.messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Is the plan ready?'],
      ['assistant', REPLY],
    ])
    expect((await requestsTo(sim, '/api/developer/studio/31')).length).toBe(before + 1)
    expect(studio.currentBrief?.plan_user).toMatchObject({ summary: 'A plan', pm_ready: true, pm_missing: [] })
    expect(agent.pendingNavigation).toBe('next')
    expect(agent.takeNavigation()).toBe('next')
    expect(agent.pendingNavigation).toBeNull()
    expect([agent.creditBalance, agent.creditBalanceLocal, agent.creditCurrencySymbol]).toEqual([1234, 9.87, '£'])
    expect((await requestsTo(sim, '/api/developer/credit-balance')).length).toBe(1)
  })

  it('ends in "error" after an error event, though the stream goes on and ends well', async () => {
    await script('error-event')
    const { agent } = await openAgent()
    await agent.sendMessage('Build it')
    expect(agent.streamStatus).toBe('error')
    const reply = agent.messages.at(-1)!
    expect(reply.role).toBe('assistant')
    expect(reply.content.startsWith('The agent could not reach the build service.')).toBe(true)
    expect(reply.content).not.toContain('Starting on it')
  })

  it('on a 402 drops the message, sets the balance to 0 and sends nothing more until the balance is fetched', async () => {
    await script('status-402')
    const { agent } = await openAgent()
    await agent.sendMessage('Build it')
    expect(agent.streamStatus).toBe('error')
    expect(agent.messages).toEqual([])
    expect(agent.creditBalance).toBe(0)
    expect(agent.hasCredits).toBe(false)

    await script('full')
    await agent.sendMessage('Please?')
    expect(agent.messages).toEqual([])
    expect(await requestsTo(sim, messagesPath(agent.currentAgentId))).toHaveLength(1)

    await setBalance(800)
    await agent.fetchCreditBalance()
    expect(agent.hasCredits).toBe(true)
    await agent.sendMessage('Please?')
    expect(agent.streamStatus).toBe('complete')
    expect(await requestsTo(sim, messagesPath(agent.currentAgentId))).toHaveLength(2)
  })

  it('goes to the workspace with the developer bearer and the stream headers', async () => {
    const { agent } = await openAgent()
    await agent.sendMessage('Hello', [{ type: 'brief', id: 31 }])
    const [sent] = await requestsTo(sim, messagesPath(agent.currentAgentId))
    expect(sent).toMatchObject({
      method: 'POST',
      bearer: true,
      body: { content: 'Hello', mentions: [{ type: 'brief', id: 31 }], step_context: 'plan_review' },
      headers: { accept: 'text/event-stream', 'content-type': 'application/json' },
    })
  })

  it('a failed request ends in "error" and logs no message text', async () => {
    const { agent } = await openAgent()
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('network error')))
    await agent.sendMessage('Secret plan text')
    expect(agent.streamStatus).toBe('error')
    const logged = (console.error as ReturnType<typeof vi.fn>).mock.calls
    expect(logged.map((call) => call[0])).toContain('Failed to send developer agent message:')
    expect(JSON.stringify(logged)).not.toContain('Secret plan text')
  })

  it('stops reading when its view goes, without an error', async () => {
    await script('split-event')
    const { agent } = await openAgent()
    const sending = agent.sendMessage('Hello')
    await vi.waitFor(() => expect(agent.messages).toHaveLength(2))
    agent.stopStream()
    await sending
    expect(agent.streamStatus).toBe('idle')
    expect(agent.messages.at(-1)!.content).not.toBe(REPLY)
    expect(console.error).not.toHaveBeenCalled()
  })
})

describe('the agents of briefs and steps', () => {
  it('keeps one agent per brief and step, selects it again and resets on another brief', async () => {
    const agent = useDeveloperAgentStore()
    await Promise.all([agent.initStepAgent(101, 31, 'describe'), agent.initStepAgent(101, 31, 'describe')])
    expect(await requestsTo(sim, '/api/developer/agents')).toHaveLength(1)
    const first = agent.currentAgentId
    expect(agent.stepAgents).toEqual({ '31:describe': first })
    expect(agent.currentStepContext).toBe('describe')

    await agent.initStepAgent(101, 31, 'features', 'Which features fit?')
    const second = agent.currentAgentId
    expect(second).not.toBe(first)
    expect(agent.agents.map((a) => a.id)).toEqual([second, first])
    expect(agent.messages.map((m) => m.content)).toEqual(['Which features fit?', REPLY])

    await agent.initStepAgent(101, 31, 'describe')
    expect(agent.currentAgentId).toBe(first)
    expect(agent.messages).toEqual([])
    await agent.initStepAgent(101, 31, 'features')
    expect(agent.messages.map((m) => [m.role, m.content])).toEqual([
      ['user', 'Which features fit?'],
      ['assistant', REPLY],
    ])
    expect(await requestsTo(sim, '/api/developer/agents')).toHaveLength(2)

    agent.resetAgent()
    expect([agent.currentAgentId, agent.messages, agent.currentStepContext]).toEqual([null, [], null])
    expect(Object.keys(agent.stepAgents)).toHaveLength(2)
    await agent.sendMessage('Nobody listens')
    expect(agent.messages).toEqual([])
  })

  it('starts nothing without the extension, the brief or the step', async () => {
    const agent = useDeveloperAgentStore()
    await agent.initStepAgent(null, 31, 'describe')
    await agent.initStepAgent(101, null, 'describe')
    await agent.initStepAgent(101, 31, '')
    expect(await requestsTo(sim, '/api/developer/agents')).toHaveLength(0)
    expect(agent.currentAgentId).toBeNull()
  })
})
