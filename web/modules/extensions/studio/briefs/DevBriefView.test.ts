// The brief tab in the developer context against the simulator: a failed
// audit's text for the app builder, a proposal rejected and a deploy asked
// for only after the frame's confirmation, and a status the studio does not know.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { bindWorkspace } = await import('@core/http/globalClient')
const { setDeveloperBearer } = await import('../stores/developerBearer')
const { useDeveloperAuthStore } = await import('../stores/developerAuth')
const { useDevTabsStore } = await import('../stores/devTabs')
const { useConfirmDialog } = await import('@frame/dialogs/useConfirmDialog')
const { useStudioBriefsLang } = await import('./lang')
const { default: StudioWorkspace } = await import('../components/StudioWorkspace.vue')

const suite = await simulatorSuite({ clearStorage: true })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

beforeEach(async () => {
  await sim.control('POST', '/control/studio-briefs', {})
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(null)
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await useDeveloperAuthStore(suite.pinia).login(acme.users[0].email, acme.users[0].password)
  await useStudioBriefsLang()
})
afterEach(() => {
  view?.unmount()
  view = null
})

async function openBrief(id: number) {
  view = await mountView(StudioWorkspace, { context: 'developer' }, { pinia: suite.pinia })
  useDevTabsStore(suite.pinia).openTab({ type: 'brief', resource_id: id, title: `Brief ${id}` })
  await until(
    () => document.querySelector(`[data-testid="dev-brief-view"][data-brief-id="${id}"] [data-testid="dev-brief-name"]`),
    `brief ${id}`,
  )
  return view
}

describe('the brief tab', () => {
  it("gives a failed audit's issues as a text for the app builder", async () => {
    const v = await openBrief(73)
    expect(v.text('dev-brief-status')).toBe('Ready')
    const texts = [...document.querySelectorAll('[data-testid="brief-copy-text"]')].map((e) => e.textContent)
    expect(texts).toEqual([
      [
        "My app bundle didn't pass Vask validation. Please fix these issues and send me a corrected .zip:",
        '',
        '- index.js calls fetch() on an address outside the proxy',
        '- manifest.json lists a permission no screen uses',
        '- lang/de-DE.json is missing 4 keys of en-US',
        '',
        'Once fixed, rebuild the bundle and hand it back to me.',
      ].join('\n'),
    ])
    // No extension behind it: neither deploy nor the drop zone.
    expect([v.find('dev-brief-deploy'), v.find('brief-drop-zone')]).toEqual([null, null])
  })

  it('rejects a proposal only after the confirmation, then closes its tab', async () => {
    const v = await openBrief(71)
    const { cancel, accept, opts } = useConfirmDialog()
    const deletes = async () => (await requestsTo(sim, '/api/developer/studio/71')).filter((r) => r.method === 'DELETE')
    v.find('brief-reject')!.click()
    await until(() => opts.title === 'Reject this brief?', 'the question')
    expect(opts.message).toBe('Rejecting "Van Check-in" archives it. Your agent will be told the brief was rejected and can start fresh.')
    cancel()
    await new Promise((r) => setTimeout(r, 50))
    expect(await deletes()).toEqual([])
    v.find('brief-reject')!.click()
    await until(() => opts.title === 'Reject this brief?', 'the question again')
    accept()
    await until(async () => (await deletes()).length === 1, 'the reject')
    await until(() => !useDevTabsStore(suite.pinia).hasTab('brief', 71), 'the tab closed')
  })

  it('asks before requesting deploy, and says so when the server refuses', async () => {
    // Ledger Sync passed its checks but still needs its own database, so the deploy is refused.
    const v = await openBrief(3)
    const { accept, opts } = useConfirmDialog()
    v.find('dev-brief-request-deploy')!.click()
    await until(() => opts.title === 'Submit for deploy?', 'the question')
    expect(opts.message).toBe('This sends your app for final approval. Once approved it goes live in the marketplace.')
    expect(await requestsTo(sim, '/api/developer/extensions/104/request-deploy')).toEqual([])
    accept()
    await until(() => v.text('dev-brief-action-error') === 'Could not request deploy. Please try again.', 'the failure')
    expect(await requestsTo(sim, '/api/developer/extensions/104/request-deploy')).toHaveLength(1)
  })

  it('gives a status it does not know the plain chip, and an archived brief the restore button', async () => {
    const v = await openBrief(78)
    const chip = v.find('dev-brief-status')!
    expect(chip.textContent?.trim()).toBe('Quantum review')
    expect([...chip.classList].some((c) => c.startsWith('text-') && c !== 'text-default')).toBe(false)
    expect(v.find('dev-brief-archive')).not.toBeNull()
    v.unmount()
    view = null
    const archived = await openBrief(79)
    await until(() => archived.find('dev-brief-restore'), 'the restore button')
    expect(archived.find('dev-brief-archive')).toBeNull()
  })
})
