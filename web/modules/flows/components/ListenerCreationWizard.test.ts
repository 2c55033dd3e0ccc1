import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useListenersLang } = await import('../lang')
const { cutPrompt } = await import('../sentence')
const { default: ListenerCreationWizard } = await import('./ListenerCreationWizard.vue')

const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  await signInTo(sim, acme, acme.users[1])
  await useListenersLang()
  await sim.control('PUT', '/control/listeners/design', { delayMs: 0 })
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  view?.unmount()
  view = null
})

const sends = async (method: string, path: string) => (await requestsTo(sim, `/api${path}`)).filter((r) => r.method === method)
const designs = async () => (await sim.control('GET', '/control/requests')) as { requests: { method: string; path: string }[] }
const designPosts = async () => (await designs()).requests.filter((r) => r.method === 'POST' && r.path.endsWith('/design-flow'))

async function type(testId: string, value: string) {
  const field = view!.find(testId)!.querySelector<HTMLInputElement | HTMLTextAreaElement>('input, textarea')!
  field.value = value
  field.dispatchEvent(new Event('input'))
  await nextTick()
}
const click = async (testId: string) => {
  view!.find(testId)!.click()
  await nextTick()
}
const field = (testId: string) => view!.find(testId)!.querySelector<HTMLInputElement | HTMLTextAreaElement>('input, textarea')!.value

async function open(props: Record<string, unknown> = {}) {
  const created = vi.fn()
  view = await mountView(ListenerCreationWizard, { ...props, onCreated: created }, { pinia: suite.pinia })
  return created
}

describe('the creation wizard', () => {
  it('designs again for the same listener after a failure, and opens it', async () => {
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/listeners/*/design-flow',
      status: 500,
      body: { message: 'The designer is busy.' },
      count: 1,
    })
    const created = await open({ initialName: 'Welcome', initialBrief: 'Greet every new contact' })
    expect(view!.text('wizard-shortcut')).toBe('Ctrl+↵')
    await click('wizard-design')
    await until(() => view!.find('wizard-failure'), 'the failure')
    expect(view!.text('wizard-failure-text')).toBe('The designer is busy.')
    await click('wizard-retry')
    await until(() => view!.find('wizard-review'), 'the review')
    expect(await sends('POST', '/listeners')).toHaveLength(1)
    expect((await sends('POST', '/listeners'))[0].body).toEqual({
      name: 'Welcome',
      description: 'Greet every new contact',
      trigger_type: 'manual',
    })
    expect(await designPosts()).toHaveLength(2)
    expect(view!.text('wizard-triggered-by')).toBe('Manual')
    expect(view!.text('wizard-step-count')).toBe('4 steps')
    await click('wizard-open')
    expect(created).toHaveBeenCalledWith(expect.objectContaining({ name: 'Welcome', status: 'draft' }))
  })

  it('shows a message key from the server through the translator, and Back returns to the brief', async () => {
    await sim.control('POST', '/control/faults', {
      method: 'POST',
      path: '/api/listeners/*/design-flow',
      status: 422,
      body: { message: 'ext_agent_listeners.wizard_failed_default' },
      count: 1,
    })
    await open({ initialName: 'Welcome', initialBrief: 'Greet every new contact' })
    await click('wizard-design')
    await until(() => view!.find('wizard-failure'), 'the failure')
    expect(view!.text('wizard-failure-text')).toBe('Failed to design the workflow. Please try again.')
    await click('wizard-back')
    expect([field('wizard-name'), field('wizard-brief')]).toEqual(['Welcome', 'Greet every new contact'])
  })

  it('starts over by deleting the listener; the next design creates a new one', async () => {
    await open({ initialName: 'Digest', initialBrief: 'Send me overdue tasks' })
    await click('wizard-design')
    await until(() => view!.find('wizard-review'), 'the review')
    const [first] = await sends('POST', '/listeners')
    await click('wizard-start-over')
    await until(() => view!.find('wizard-brief'), 'the brief again')
    expect([field('wizard-name'), field('wizard-brief')]).toEqual(['Digest', 'Send me overdue tasks'])
    await until(async () => (await sends('DELETE', `/listeners/l-101`)).length === 1, 'the delete')
    await click('wizard-design')
    await until(() => view!.find('wizard-review'), 'the second review')
    expect(first.status).toBe(200)
    expect(await sends('POST', '/listeners')).toHaveLength(2)
    expect((await designPosts()).map((r) => r.path)).toEqual(['/api/listeners/l-101/design-flow', '/api/listeners/l-102/design-flow'])
  })

  it('takes an example’s brief, keeping a typed name; Ctrl+Enter designs', async () => {
    await open()
    expect(view!.find('wizard-design')!.hasAttribute('disabled')).toBe(true)
    await type('wizard-name', 'My greeting')
    await click('example-use-welcome')
    expect(field('wizard-name')).toBe('My greeting')
    expect(field('wizard-brief')).toMatch(/^When a new contact is added/)
    expect(view!.find('example-gallery')).toBeNull()

    view!.unmount()
    await open()
    await click('example-use-digest')
    expect(field('wizard-name')).toBe('Daily overdue-task digest')
    view!
      .find('wizard-brief')!
      .querySelector('textarea')!
      .dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }))
    await until(() => view!.find('wizard-review'), 'the review')
  })

  it('shows every webhook’s method and address, cuts long prompts before a placeholder, and never shows a secret', async () => {
    const prompt = `${'a'.repeat(80)} {{trigger_data.name}} ${'b'.repeat(97)}`
    expect(prompt).toHaveLength(200)
    expect(prompt.slice(84, 85)).toBe('r')
    await sim.control('PUT', '/control/listeners/design', {
      delayMs: 0,
      flow_schema: {
        version: '1.0',
        nodes: [
          { id: 'trigger_1', type: 'trigger', config: {} },
          { id: 'ai_step_101', type: 'ai_step', config: { prompt } },
          {
            id: 'webhook_out_101',
            type: 'webhook_out',
            label: 'Tell the CRM',
            config: {
              method: 'PATCH',
              url: 'https://crm.example.test/in',
              headers: { Authorization: 'Bearer header-value' },
              webhook_secret: 'whsec-9',
            },
          },
          { id: 'webhook_out_102', type: 'webhook_out', config: {} },
          { id: 'condition_101', type: 'condition', config: { left: '{{trigger_data.value}}' } },
          { id: 'delay_101', type: 'delay', config: {} },
        ],
        edges: [],
      },
    })
    await open({ initialName: 'Hooks', initialBrief: 'Post it' })
    await click('wizard-design')
    await until(() => view!.find('wizard-review'), 'the review')
    const summaries = [...document.querySelectorAll('[data-testid="wizard-step-summary"]')].map((e) => e.textContent!.trim())
    expect(summaries).toEqual([
      `${'a'.repeat(80)}…`,
      'PATCH to https://crm.example.test/in',
      'POST to —',
      'If {{trigger_data.value}} == ?',
      'Wait 0 seconds',
    ])
    expect(view!.text('wizard-step-count')).toBe('5 steps')
    expect(view!.root.textContent).not.toMatch(/whsec|header-value/)
  })

  it('cuts a prompt at 90 characters, back to a word break near the end', () => {
    expect(cutPrompt('short')).toBe('short')
    expect(cutPrompt('word '.repeat(20))).toBe(`${'word '.repeat(18).trimEnd()}…`)
    expect(cutPrompt('x'.repeat(100))).toBe(`${'x'.repeat(90)}…`)
    expect(cutPrompt(`${'x'.repeat(60)} {{a}} ${'y'.repeat(40)}`)).toBe(`${'x'.repeat(60)} {{a}} ${'y'.repeat(23)}…`)
    expect(cutPrompt(`${'x'.repeat(75)} ${'y'.repeat(30)}`)).toBe(`${'x'.repeat(75)}…`)
  })
})
