// The brief detail mounted in the developer context against the simulator:
// the agent's first message per status, the chip's label with its fallback,
// the actions each status offers, the security review's texts, the cost and
// the MCP tools, and a new agent for another brief.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Pinia } from 'pinia'
import { FakeHost } from '@core/testing/fakeHost'
import { freshToken, trustingFetch } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { freshPinia } = await import('@core/testing/pinia')
const { mountView, until } = await import('@core/testing/mountView')
const { bindWorkspace } = await import('@core/http/globalClient')
const { setDeveloperBearer } = await import('../../stores/developerBearer')
const { useDeveloperAgentStore } = await import('../stores/developerAgent')
const { useStudioAgentLang } = await import('../lang')
const { default: ExtensionStudioDetail } = await import('./ExtensionStudioDetail.vue')

const { sim, acme } = await simulatorSuite({ clearStorage: true })
let view: Awaited<ReturnType<typeof mountView>> | null = null
// A late answer of the last test's stores makes their container the active
// one again, so this test names its own.
let pinia: Pinia
const agentStore = () => useDeveloperAgentStore(pinia)

beforeEach(async () => {
  pinia = freshPinia()
  vi.stubGlobal('fetch', trustingFetch(sim))
  vi.spyOn(console, 'error').mockImplementation(() => {})
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(await freshToken(sim, acme))
  await useStudioAgentLang()
})
afterEach(() => {
  view?.unmount()
  view = null
  setDeveloperBearer(null)
  vi.unstubAllGlobals()
})

const seed = (id: number, fields: Record<string, unknown>) =>
  sim.control('PUT', `/control/developer-agents/briefs/${id}`, { name: `Brief ${id}`, developer_extension_id: 101, ...fields })

async function open(id: number) {
  view = await mountView(ExtensionStudioDetail, { briefId: id }, { pinia })
  await until(() => view!.find('detail-status'), 'the brief')
  return view
}

const firstSent = async () => {
  const posts = (await sim.control('GET', '/control/requests')) as {
    requests: { path: string; method: string; body: { content: string } }[]
  }
  return posts.requests
    .filter((r) => r.method === 'POST' && /\/api\/developer\/agents\/\d+\/messages$/.test(r.path))
    .map((r) => r.body.content)
}

describe('the brief detail', () => {
  it.each([
    [{ status: 'plan_review' }, 'Please review this plan and let me know if you have any questions before I approve it.'],
    [
      { status: 'build_paused', status_reason: 'cost_ceiling_exceeded:40' },
      'The build was paused because the running cost exceeded the safety ceiling. Can you explain what may have caused the cost to be higher than expected for this extension?',
    ],
    [
      { status: 'build_paused', status_reason: 'agent_error', cost_estimate: { cost_ceiling_exceeded: true } },
      'The build was paused because the running cost exceeded the safety ceiling. Can you explain what may have caused the cost to be higher than expected for this extension?',
    ],
    [
      { status: 'build_paused', status_reason: 'agent_error' },
      'The build has paused with an error. Please check for any known infrastructure issues and explain what happened and whether I should retry.',
    ],
    [{ status: 'building' }, null],
  ])('starts the agent of %j with its first message', async (fields, message) => {
    await seed(31, fields)
    await open(31)
    const agent = agentStore()
    await until(() => agent.currentAgentId !== null, 'the agent')
    expect(agent.stepAgents).toEqual({ [`31:${fields.status}`]: agent.currentAgentId })
    if (message) await until(() => agent.streamStatus === 'complete', 'the reply')
    expect(await firstSent()).toEqual(message ? [message] : [])
  })

  it.each([
    [{ status: 'plan_review' }, 'Plan Review', ['detail-approve', 'detail-cancel', 'detail-revision'], ['detail-revise', 'detail-edit']],
    [{ status: 'plan_review', status_label: 'Over to you' }, 'Over to you', ['detail-approve'], []],
    [{ status: 'build_paused', status_reason: 'cost_ceiling_exceeded' }, 'Build Paused', ['detail-cost-ceiling'], ['detail-retry']],
    [{ status: 'build_paused', status_reason: 'agent_error' }, 'Build Paused', ['detail-retry'], ['detail-cost-ceiling']],
    [{ status: 'deployed' }, 'Deployed', ['detail-revise'], ['detail-cancel', 'detail-approve']],
    [{ status: 'ai_approved' }, 'Ready', ['detail-cancel'], ['detail-revise']],
    [{ status: 'drafting' }, 'Drafting', ['detail-edit'], []],
    [{ status: 'session_complete' }, 'session_complete', [], ['detail-approve']],
  ])('%j shows "%s" with its actions', async (fields, label, shown, hidden) => {
    await seed(32, fields)
    await open(32)
    expect(view!.text('detail-status')).toBe(label)
    for (const id of shown) expect(view!.find(id), id).not.toBeNull()
    for (const id of hidden) expect(view!.find(id), id).toBeNull()
  })

  it('holds "Approve Plan & Build" until the plan is ready', async () => {
    // A reply without a readiness event, so only the record decides.
    await sim.control('POST', '/control/sse/agent', { script: 'error-event' })
    await seed(33, { status: 'plan_review', plan_user: { summary: 'Plan', pm_ready: false, pm_missing: ['audience'] } })
    await seed(38, { status: 'plan_review', plan_user: { summary: 'Plan', pm_ready: true } })
    await open(33)
    await until(() => agentStore().streamStatus === 'error', 'the reply')
    expect(view!.find('detail-approve')!.hasAttribute('disabled')).toBe(true)
    expect(view!.text('detail-pm-reviewing')).toContain('The project manager is reviewing the plan')
    expect(view!.text('detail-pm-reviewing')).toContain('audience')
    view!.unmount()
    await open(38)
    await until(() => view!.find('studio-detail')?.dataset.brief === '38' && view!.text('detail-status') !== '', 'the other brief')
    await until(() => view!.find('detail-approve')?.hasAttribute('disabled') === false, 'the approval enabled')
    expect(view!.find('detail-pm-reviewing')).toBeNull()
  })

  it.each<[{ verdict: string; violations?: string[] } | null, string]>([
    [null, 'Build complete. Running automated security review…'],
    [{ verdict: 'approve' }, 'Automated security review passed. Deploying extension.'],
    [
      { verdict: 'flag', violations: ['<b>eval</b> in index.js'] },
      'Automated security review flagged issues. Awaiting network admin review.',
    ],
  ])('in security review with %j says what the review found', async (review, text) => {
    await seed(34, { status: 'security_review', plan_user: { security_review: review } })
    await open(34)
    expect(view!.text('detail-security')).toContain(text)
    if (review?.violations) {
      expect(view!.text('detail-security')).toContain('Violations flagged by automated review:')
      expect(view!.find('detail-security')!.querySelector('b')).toBeNull()
      expect(view!.text('detail-security')).toContain('<b>eval</b> in index.js')
    }
  })

  it('shows the cost with a refund, and the extension tools (none when they cannot be had)', async () => {
    await seed(35, {
      status: 'deployed',
      plan_user: { build_fee: 20, build_fee_source: 'flat_fee', build_fee_currency_symbol: '€' },
      cost_estimate: {
        planning_costs: [{ cost_usd: 0.5 }, { cost_usd: 1.25 }],
        actual_build_cost_usd: 14,
        reconciliation: { action: 'refunded', amount_usd: 6 },
      },
    })
    await open(35)
    const cost = view!.text('brief-cost')
    expect(cost).toContain('$1.75')
    expect(view!.text('brief-cost-fee')).toMatch(/Minimum Build Fee\s*€20\.00/)
    expect(cost).toContain('$14.00')
    expect(view!.text('brief-cost-reconciliation')).toMatch(/Refund\s*−\$6\.00/)
    expect(view!.find('brief-cost-reconciliation')!.classList.contains('text-success')).toBe(true)
    // This simulator has no tools to give: the panel stays, empty.
    expect(view!.find('mcp-panel')).not.toBeNull()
    expect(view!.find('mcp-empty')).not.toBeNull()
  })

  it('resets the agent when another brief opens', async () => {
    await seed(36, { status: 'building' })
    await seed(37, { status: 'building' })
    await open(36)
    const agent = agentStore()
    await until(() => agent.currentAgentId !== null, 'the first agent')
    const first = agent.currentAgentId
    view!.unmount()
    await open(37)
    await until(() => agent.currentAgentId !== null && agent.currentAgentId !== first, 'the second agent')
    expect(Object.keys(agent.stepAgents).sort()).toEqual(['36:building', '37:building'])
  })
})
