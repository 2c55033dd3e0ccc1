// The users, team and operations tabs against the simulator.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { api } = await import('@core/http/api')
const { initEchoRuntime, realtimeState, loadRealtimeLibrary } = await import('@core/realtime/echo')
await loadRealtimeLibrary()
const { useTabsStore } = await import('@frame/stores/tabs')
const { useExplorerStore } = await import('@frame/stores/explorer')
const { default: NativeUsers } = await import('./NativeUsers.vue')
const { default: NativeTeam } = await import('./NativeTeam.vue')
const { default: NativeOperations } = await import('./NativeOperations.vue')

// Plain ws: with TLS the client always dials port 443.
const suite = await simulatorSuite({ signIn: true, simulator: { wsScheme: 'http' } })

const { sim, acme, globex } = suite

afterEach(() => document.body.replaceChildren())

const mount = (component: object, props: Record<string, unknown> = {}) => mountView(component, props, { pinia: suite.pinia })
const cells = (root: HTMLElement) =>
  [...root.querySelectorAll('tbody tr.v-data-table__tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent?.trim()))

describe('the users tab', () => {
  it('lists the users index with status and date, follows it live, and opens a row or the team settings', async () => {
    await api.post('/users/8/suspend')
    initEchoRuntime((acme as unknown as { reverb: Record<string, unknown> }).reverb)
    await until(() => realtimeState.value === 'connected', 'the realtime client')
    const explorer = useExplorerStore(suite.pinia)
    await explorer.initialize()
    explorer.subscribeToUpdates()
    const view = await mount(NativeUsers)
    await until(() => cells(view.root).length === acme.users.length, 'the rows of the index')
    await until(() => view.root.textContent!.includes('Suspended'), 'the area texts')
    expect(cells(view.root).find((row) => row[0] === 'Sam Staff')).toEqual(['Sam Staff', 'Suspended', 'Jan 5, 2025'])
    expect(cells(view.root).find((row) => row[0] === 'Ada Staff')?.[1]).toBe('Active')

    const socket = window.Echo!.socketId()
    await vi.waitFor(
      async () =>
        expect(((await sim.control('GET', `/control/sockets/${socket}`)) as { channels: string[] }).channels).toContain(
          'private-tenant.acme_db.users',
        ),
      { timeout: 5000 },
    )
    await api.post('/users', { name: 'Aaron Client', email: 'aaron@client.test', data: {} })
    await until(() => cells(view.root)[0]?.[0] === 'Aaron Client', 'the created user, in name order')

    const tabs = useTabsStore(suite.pinia)
    view.root.querySelector<HTMLElement>('tbody tr.v-data-table__tr')!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'user', resource_id: '101', data: { name: 'Aaron Client', email: 'aaron@client.test' } })
    view.find('users-add')!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'settings', data: { initialSection: 'team' } })
  })
})

describe('the team tab', () => {
  it('searches name, e-mail and group; a row opens its team member, the mail button a compose tab', async () => {
    const view = await mount(NativeTeam)
    await until(() => cells(view.root).length === acme.users.length, 'the team')
    expect(
      cells(view.root)
        .find((row) => row[0] === 'Ada Staff')
        ?.slice(0, 3),
    ).toEqual(['Ada Staff', 'ada@acme.test', 'Member'])

    const search = view.find('team-search')!.querySelector('input')!
    for (const [text, names] of [
      ['GRACE', ['Grace Owner']],
      ['sam@', ['Sam Staff']],
      ['sales', ['Sam Staff']],
    ] as const) {
      search.value = text
      search.dispatchEvent(new Event('input'))
      await nextTick()
      await until(() => cells(view.root).length === names.length, `the hits of ${text}`)
      expect(cells(view.root).map((row) => row[0])).toEqual(names)
    }

    const tabs = useTabsStore(suite.pinia)
    view.root.querySelector<HTMLElement>('tbody tr.v-data-table__tr')!.click()
    expect(tabs.activeTab).toMatchObject({ type: 'user', resource_id: '8', data: { name: 'Sam Staff', isTeamMember: true } })
    view.find('team-mail')!.click()
    expect(tabs.activeTab?.type).toBe('compose')
    expect(String(tabs.activeTab?.resource_id)).toMatch(/^compose-new-\d+$/)
    expect(tabs.activeTab?.data).toMatchObject({ prefill: { to: ['sam@acme.test'] } })
  })

  it('shows a failed load with a retry', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/team', status: 500, count: 1 })
    const view = await mount(NativeTeam)
    await until(() => view.find('team-error'), 'the error')
  })
})

describe('the operations tab', () => {
  it('offers the operations directory’s modules once each and opens a module’s list', async () => {
    await useExplorerStore(suite.pinia).initialize()
    const view = await mount(NativeOperations)
    await until(() => view.root.querySelectorAll('[data-testid="operations-module"]').length === 2, 'the two modules')
    expect(await requestsTo(sim, '/api/extensions-library')).toEqual([])
    view.root.querySelector<HTMLElement>('[data-testid="operations-module"]')!.click()
    expect(useTabsStore(suite.pinia).activeTab).toMatchObject({
      type: 'native_wrenvo',
      resource_id: 'list',
      data: { name_key: 'ext_wrenvo.title', entity: 'jobs', extension_id: 'ext_wrenvo', icon: 'mdi-car-wrench', color: 'warning' },
    })
  })

  it('without the directory asks the library for installed modules, and without any offers the library', async () => {
    await signInTo(sim, globex)
    await useExplorerStore(suite.pinia).initialize()
    const view = await mount(NativeOperations)
    await until(() => view.find('operations-empty'), 'the empty state')
    expect(view.text('operations-empty')).toContain('No operations modules installed')
    const [asked] = await requestsTo(sim, '/api/extensions-library')
    const query = new URLSearchParams(String(asked.query))
    expect([query.get('type'), query.get('filter')]).toEqual(['sub_extension', 'installed'])
    view.find('operations-browse')!.click()
    expect(useTabsStore(suite.pinia).activeTab).toMatchObject({
      type: 'extensions_library',
      resource_id: 'library',
      data: { initialCategory: 'sub_extension' },
    })
  })
})
