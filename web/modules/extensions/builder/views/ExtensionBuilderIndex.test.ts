// The builder's list against the simulator: filters, pages of 25, the status
// chips (with the server's own word for a status this page does not know),
// the row actions, what opens where, the tab's wishes and the bug-fix list.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { api } = await import('@core/http/api')
const { useExtensionBuilderLang } = await import('../lang')
const { default: ExtensionBuilderIndex } = await import('./ExtensionBuilderIndex.vue')

const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null
let states: boolean[] = []

beforeEach(async () => {
  await signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === 'grace@acme.test')!,
  )
  await sim.control('PUT', '/control/builds/engine', { mode: 'step' })
  await useExtensionBuilderLang()
  states = []
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
// A request still out when the test ends would come back refused after the
// next test's reset, and its 401 would end that test's sign-in.
let pending = 0
api.interceptors.request.use((config) => (pending++, config))
api.interceptors.response.use(
  (answer) => (pending--, answer),
  (failure) => (pending--, Promise.reject(failure)),
)
afterEach(async () => {
  view?.unmount()
  view = null
  await until(() => pending === 0, 'the last requests')
})

async function open(data: Record<string, unknown> | null = null) {
  // The tab as the tab list holds it, without the list's syncing, which would outlive the test.
  const tab = data ? { id: 'tab-1', type: 'native_extension_builder', resource_id: 'list', data } : null
  if (tab) useTabsStore(suite.pinia).$patch((state) => void (state.tabs = [tab as (typeof state.tabs)[number]]))
  view = await mountView(ExtensionBuilderIndex, { tab, onDashboardState: (listed: boolean) => states.push(listed) }, { pinia: suite.pinia })
  await until(() => rowIds().length > 0 || view!.find('builder-connect'), 'the list')
  return tab
}
const rowIds = () => [...document.querySelectorAll<HTMLElement>('[data-testid^="build-row-"]')].map((r) => r.dataset.testid!.slice(10))
const click = (testId: string) => view!.find(testId)!.click()
const chip = (id: number) => view!.find(`build-status-${id}`)!

describe('the list of builds', () => {
  it('filters to the active and the deployed builds', async () => {
    await open()
    expect(rowIds()).toEqual(['501', '502', '503', '504', '505', '506', '507', '508', '509'])
    click('builder-filter-active')
    await until(() => rowIds().length === 7, 'the active builds')
    expect(rowIds()).toEqual(['501', '502', '503', '504', '505', '506', '508'])
    click('builder-filter-deployed')
    await until(() => rowIds().length === 1, 'the deployed build')
    expect(rowIds()).toEqual(['507'])
    expect(view!.text('builder-fix-count')).toBe('')
  })

  it('shows 25 rows a page, then the rest', async () => {
    await sim.control('POST', '/control/builds', { count: 30, status: 'deployed', name: 'Bulk' })
    await open()
    expect(rowIds()).toHaveLength(25)
    document.querySelector<HTMLButtonElement>('.v-data-table-footer__pagination button[aria-label="Next page"]')!.click()
    await until(() => rowIds().length === 14, 'the second page')
    expect(rowIds().at(-1)).toBe('630')
  })

  it('names each status with its colour, ready to deploy once audited, and an unknown one as the server wrote it', async () => {
    await sim.control('PATCH', '/control/builds/506', { audit_passed: true })
    await sim.control('PATCH', '/control/builds/509', { status: 'ai_approved' })
    await open()
    const shown = (id: number) => [
      chip(id).textContent!.replace(/\s+/g, ' ').trim(),
      [...chip(id).classList].find((c) => c.startsWith('text-')),
    ]
    expect([501, 502, 504, 505, 506, 507, 508, 509].map(shown)).toEqual([
      ['Drafting', 'text-default'],
      ['••• Planning', 'text-primary'],
      ['Plan Review', 'text-warning'],
      ['••• Building', 'text-primary'],
      ['Ready to Deploy', 'text-success'],
      ['Deployed', 'text-primary'],
      ['Build Paused', 'text-grey'],
      ['ai_approved', 'text-default'],
    ])
    expect(chip(508).querySelector('.mdi-pause')).not.toBeNull()
  })

  it('offers "Edit Plan" on unplanned drafts, and a bug fix and a new version on deployed builds', async () => {
    await sim.control('PATCH', '/control/builds/503', { status: 'plan_review', has_plan: false })
    await sim.control('PATCH', '/control/builds/507', { has_unread_bug_fix: true })
    await open()
    const has = (testId: string) => Boolean(view!.find(testId))
    expect(['build-edit-501', 'build-edit-503', 'build-edit-504', 'build-edit-507'].map(has)).toEqual([true, true, false, false])
    expect(['build-bugfix-507', 'build-new-version-507', 'build-bugfix-506'].map(has)).toEqual([true, true, false])
    expect(['build-unread-507', 'build-unread-506'].map(has)).toEqual([true, false])
  })

  it('opens an unplanned draft in the wizard with its answers, and a planned build in its dialog', async () => {
    await open()
    view!.find('build-row-501')!.click()
    await until(() => view!.find('wizard'), 'the wizard')
    expect((view!.find('wizard-name')!.querySelector('input') as HTMLInputElement).value).toBe('Draft Jobs')
    expect(view!.find('builder-dialog')).toBeNull()
    click('wizard-close')
    await until(() => !view!.find('wizard'), 'the wizard closed')
    view!.find('build-row-504')!.click()
    await until(() => view!.find('builder-dialog'), 'the build dialog')
    expect(view!.find('wizard')).toBeNull()
  })

  it('tells the dashboard whether builds are listed, and shows the connection panel on "New Extension"', async () => {
    await open()
    expect(states).toEqual([false, true])
    click('builder-new')
    await until(() => view!.find('builder-connect'), 'the connection panel')
    click('builder-back')
    await until(() => view!.find('builder-list'), 'the list again')
    expect(states).toEqual([false, true, false, true])
  })
})

describe('what the tab and the explorer ask for', () => {
  it('opens the build the tab names once and forgets the id, keeping the rest', async () => {
    const tab = await open({ openBriefId: 507, name: 'Deployed Jobs' })
    await until(() => view!.find('builder-dialog'), 'the build dialog')
    expect(useTabsStore(suite.pinia).tabs.find((t) => t.id === tab!.id)!.data).toEqual({ name: 'Deployed Jobs' })
  })

  it('opens the wizard, empty, when the tab asks to start one', async () => {
    await open({ startWizard: true })
    await until(() => view!.find('wizard'), 'the wizard')
    expect((view!.find('wizard-name')!.querySelector('input') as HTMLInputElement).value).toBe('')
    expect(view!.text('wizard-step')).toBe('Step 1 of 8')
  })

  it('opens the build the explorer names: a draft in the wizard, an unknown id in the dialog', async () => {
    const tab = await open({ name: 'Builder' })
    // The explorer names the build in the tab's data too; heard, it is used up.
    useTabsStore(suite.pinia).updateTabData(tab!.id, { name: 'Builder', openBriefId: 501 })
    window.dispatchEvent(new CustomEvent('explorer:open-brief', { detail: { briefId: 501, name: 'Draft Jobs' } }))
    await until(() => view!.find('wizard'), 'the wizard')
    expect(useTabsStore(suite.pinia).tabs[0]!.data).toEqual({ name: 'Builder' })
    click('wizard-close')
    await until(() => !view!.find('wizard'), 'the wizard closed')
    window.dispatchEvent(new CustomEvent('explorer:open-brief', { detail: { briefId: '777', name: 'Elsewhere' } }))
    await until(() => view!.find('builder-dialog'), 'the build dialog')
    await until(async () => (await requestsTo(sim, '/api/extension-builder/777')).length > 0, 'the build asked for')
  })
})

describe('the bug-fix list', () => {
  it('pages by 25 from the server and shows who, what it cost, when and why', async () => {
    await sim.control('POST', '/control/builds/507/bug-fixes', {
      count: 26,
      status: 'failed',
      created_by: { name: 'Ada Lovelace' },
      cost_usd_cents: 1234,
      error: 'Tests failed',
    })
    await sim.control('POST', '/control/builds/507/bug-fixes', {
      count: 1,
      status: 'budget_exceeded',
      created_by: null,
      cost_usd_cents: null,
      reason_key: 'ext_extension_builder.bugfix.budget',
      created_at: new Date(Date.now() + 60_000).toISOString(),
    })
    await sim.control('PATCH', '/control/builds/507', {
      brief: { created_by: { name: 'Grace Hopper' }, bug_fix_history: [{ status: 'completed' }, { status: 'failed' }] },
    })
    await open()
    expect(view!.text('builder-fix-count')).toBe('2')
    click('builder-filter-bug_fixes')
    const rows = () => [...(view!.find('fixes-list')?.querySelectorAll<HTMLElement>('tbody tr') ?? [])]
    await until(() => rows().length > 0, 'the bug fixes')
    expect(rows()).toHaveLength(25)
    // Each cell's lines apart, so that a reason or an error is seen as its own line.
    const cells = (row: HTMLElement) =>
      [...row.querySelectorAll('td')].map((td) =>
        td.children.length > 1
          ? [...td.children].map((c) => c.textContent!.trim()).join(' | ')
          : td.textContent!.replace(/\s+/g, ' ').trim(),
      )
    const [newest, failed] = rows()
    expect(cells(newest!).slice(0, 5)).toEqual([
      'Deployed Jobs',
      'Fix 1 | Bug fix stopped, AI credit balance depleted. Top up and try again.',
      'Budget Exceeded',
      'Grace Hopper',
      '-',
    ])
    expect(cells(failed!).slice(0, 5)).toEqual(['Deployed Jobs', 'Fix 26 | Tests failed', 'Failed', 'Ada Lovelace', '£12.34'])
    expect(cells(failed!)[5]).toMatch(
      /^[A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2} [AP]M \| Completed: [A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2} [AP]M$/,
    )
    expect(failed!.querySelector('[data-testid="fix-error"]')!.className).toContain('text-error')
    view!.find('fixes-pager')!.querySelector<HTMLButtonElement>('button[aria-label="Next page"]')!.click()
    await until(() => rows().length === 3, 'the second page')
    expect(rows().map((r) => cells(r)[1])).toEqual([
      'Fix 2 | Tests failed',
      'Fix 1 | Tests failed',
      'The list forgets its filter | Fixed the saved filter.',
    ])
    const pages = (await requestsTo(sim, '/api/extension-builder/bug-fixes')).map((r) =>
      Object.fromEntries(new URLSearchParams(String(r.query))),
    )
    expect(pages).toEqual([
      { page: '1', per_page: '25' },
      { page: '2', per_page: '25' },
    ])
  })
})
