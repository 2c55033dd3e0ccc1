// The studio's stores against the simulator: the developer's sign-in with and
// without a second factor (the bearer never in page storage, only in memory
// and the credential storage), the studio tab strip and what it takes back
// from storage, the extension list, brief paths by context, what a workspace
// sign-out clears of them, logo probes and revenue.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { bindWorkspace } = await import('@core/http/globalClient')
const { api } = await import('@core/http/api')
const { useDeveloperAuthStore, DEVELOPER_AUTH_KEY, DEVELOPER_CREDENTIAL, LISTEN_AFTER_TWO_FACTOR_MS } = await import('./developerAuth')
const { setDeveloperBearer } = await import('./developerBearer')
const { useDevTabsStore, DEV_TABS_KEY } = await import('./devTabs')
const { useDeveloperExtensionStore } = await import('./developerExtension')
const { useExtensionStudioStore } = await import('./extensionStudio')
const { useDeveloperRevenueStore } = await import('./developerRevenue')
const { probeExtensionLogo, invalidateExtensionLogo } = await import('./extensionLogo')
const { useDeveloperAgentStore } = await import('../agent/stores/developerAgent')
const { useDevSettingsStore } = await import('../settings/stores/devSettings')
const { useTenantStore } = await import('@core/stores/tenant')

const suite = await simulatorSuite({ clearStorage: true })
const { sim, acme } = suite
const [direct, twoFactor] = acme.users

beforeEach(() => {
  bindWorkspace(acme.slug, acme.origin, '')
  setDeveloperBearer(null)
  invalidateExtensionLogo()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

// A sign-out cancels what a sign-in left pending, which would otherwise run
// on this test's stores during the next test.
afterEach(() => useDeveloperAuthStore().clear())

const everyStoredValue = () => [
  ...Object.keys(localStorage).map((k) => localStorage.getItem(k) ?? ''),
  ...Object.keys(sessionStorage).map((k) => sessionStorage.getItem(k) ?? ''),
]

describe('the developer sign-in', () => {
  it('signs in at once, sends the bearer to the workspace and keeps it out of page storage', async () => {
    const auth = useDeveloperAuthStore()
    expect(await auth.login(direct.email, direct.password)).toEqual({ success: true })
    expect(auth.isAuthorised).toBe(true)
    expect(auth.isDeveloper).toBe(true)
    const token = auth.token!
    expect(suite.host.keyring.get(DEVELOPER_CREDENTIAL)).toBe(token)
    expect(JSON.parse(localStorage.getItem(DEVELOPER_AUTH_KEY)!)).toEqual({
      user: expect.objectContaining({ email: direct.email }),
      activeTenant: null,
      language: 'en-US',
      preferences: {},
    })
    for (const value of everyStoredValue()) expect(value).not.toContain(token)

    await auth.fetchInit()
    const [init] = await requestsTo(sim, '/api/developer/init')
    expect(init).toMatchObject({ bearer: true, user: direct.id })
    expect(auth.activeTenantId).toBe(acme.id)
    expect(auth.tenants).toHaveLength(2)
  })

  it('asks for the second factor, refuses a wrong code and signs in with the right one', async () => {
    const auth = useDeveloperAuthStore()
    const first = await auth.login(twoFactor.email, twoFactor.password)
    expect(first).toMatchObject({ success: false, requires2fa: true, twoFactorMethod: 'totp', cooldownRemaining: 30 })
    expect(auth.token).toBeNull()
    const wrong = twoFactor.authenticatorCode === '000000' ? '111111' : '000000'
    expect(await auth.verifyTwoFactor(first.pendingToken!, wrong)).toEqual({ success: false, message: 'The code is not right.' })
    expect(await auth.verifyTwoFactor(first.pendingToken!, twoFactor.authenticatorCode)).toEqual({ success: true })
    expect(auth.user?.email).toBe(twoFactor.email)
    for (const value of everyStoredValue()) expect(value).not.toContain(auth.token!)
    // the pending sign-in is spent: a resend now reports it expired
    expect(await auth.resendTwoFactorCode(first.pendingToken!)).toEqual({
      success: false,
      message: 'This sign-in has expired.',
      expired: true,
    })
  })

  it('after a second-factor sign-in, hears forced sign-outs a moment later, unless signed out first', async () => {
    const joined: string[] = []
    const channel = { listen: () => channel, stopListening: () => channel }
    window.Echo = { private: (name: string) => (joined.push(name), channel), disconnect: () => {} } as unknown as typeof window.Echo
    const auth = useDeveloperAuthStore()
    for (const signOutAtOnce of [false, true]) {
      joined.length = 0
      // the sign-out's answer comes after the listening was due
      if (signOutAtOnce) {
        await sim.control('POST', '/control/faults', {
          method: 'POST',
          path: '/api/logout',
          delayMs: 2 * LISTEN_AFTER_TWO_FACTOR_MS,
          count: 1,
        })
      }
      const first = await auth.login(twoFactor.email, twoFactor.password)
      expect(await auth.verifyTwoFactor(first.pendingToken!, twoFactor.authenticatorCode)).toEqual({ success: true })
      if (signOutAtOnce) {
        await auth.logout()
        // timers of one delay run in the order they were set: by this one, the sign-in's would have run
        await new Promise((r) => setTimeout(r, LISTEN_AFTER_TWO_FACTOR_MS))
        expect(joined).toEqual([])
      } else {
        await vi.waitFor(() => expect(joined).toEqual([`central-user.${twoFactor.id}`]))
      }
    }
  })

  it('reports the server message for a wrong password and keeps nobody signed in', async () => {
    const auth = useDeveloperAuthStore()
    expect(await auth.login(direct.email, 'not-it')).toEqual({ success: false, message: 'These credentials do not match our records.' })
    expect(auth.isAuthorised).toBe(false)
    expect(suite.host.keyring.has(DEVELOPER_CREDENTIAL)).toBe(false)
  })

  it('drops a token an older page left in storage, and restores the sign-in from the credential storage', async () => {
    localStorage.setItem(
      DEVELOPER_AUTH_KEY,
      JSON.stringify({ token: 'left-behind', user: { id: direct.id, name: 'x', email: direct.email } }),
    )
    suite.host.keyring.set(DEVELOPER_CREDENTIAL, direct.token)
    const auth = useDeveloperAuthStore()
    await auth.restoreSession()
    expect(localStorage.getItem(DEVELOPER_AUTH_KEY)).not.toContain('left-behind')
    await api.get('/developer/preferences')
    const [call] = await requestsTo(sim, '/api/developer/preferences')
    expect(call).toMatchObject({ bearer: true, user: direct.id })
  })

  it('signs out: the header, the credential and the developer go', async () => {
    const auth = useDeveloperAuthStore()
    await auth.login(direct.email, direct.password)
    await auth.logout()
    expect(auth.user).toBeNull()
    expect(suite.host.keyring.has(DEVELOPER_CREDENTIAL)).toBe(false)
    await api.get('/developer/extensions').catch(() => null)
    const [call] = await requestsTo(sim, '/api/developer/extensions')
    expect(call.bearer).toBe(false)
  })

  it('detects the language only while none was chosen', async () => {
    const auth = useDeveloperAuthStore()
    await auth.detectLanguage()
    expect(auth.language).toBe('de-DE')
    await auth.detectLanguage()
    expect(await requestsTo(sim, '/api/language/detect')).toHaveLength(1)
  })

  it('sets a preference locally first and saves it', async () => {
    const auth = useDeveloperAuthStore()
    await auth.login(direct.email, direct.password)
    const saving = auth.updatePreference('theme', 'dark')
    expect(auth.preferences).toEqual({ theme: 'dark' })
    await saving
    await auth.fetchPreferences()
    expect(auth.preferences).toEqual({ theme: 'dark' })
  })
})

describe('the studio tab strip', () => {
  it('focuses a tab opened twice, keeps pinned tabs and moves focus when the active one closes', () => {
    const tabs = useDevTabsStore()
    tabs.openTab({ type: 'dashboard', title: 'Extension Briefs' })
    tabs.openTab({ type: 'extension', resource_id: 101, title: 'Field Notes' })
    tabs.openTab({ type: 'extension', resource_id: 101, title: 'Field Notes 2' })
    tabs.openTab({ type: 'revenue' })
    expect(tabs.tabs.map((t) => t.id)).toEqual(['dashboard', 'extension:101', 'revenue'])
    expect(tabs.getTab('extension', 101)?.title).toBe('Field Notes 2')
    expect(tabs.getTab('revenue')?.title).toBe('revenue')

    tabs.pinTab('revenue')
    expect(tabs.orderedTabs.map((t) => t.id)).toEqual(['revenue', 'dashboard', 'extension:101'])
    tabs.closeTab('revenue')
    expect(tabs.tabCount).toBe(3)

    tabs.activateTab('dashboard')
    tabs.closeTab('dashboard')
    expect(tabs.activeTabId).toBe('extension:101')
    tabs.closeTab('extension:101')
    expect(tabs.activeTabId).toBe('revenue')

    tabs.openTab({ type: 'connect' })
    tabs.openTab({ type: 'library' })
    tabs.closeAllTabs()
    expect(tabs.tabs.map((t) => t.id)).toEqual(['revenue'])
    expect(JSON.parse(localStorage.getItem(DEV_TABS_KEY)!).tabs).toHaveLength(1)
  })

  it.each([
    [
      'an active tab that is gone activates the first',
      { tabs: [{ type: 'dashboard' }, { type: 'revenue' }], activeTabId: 'connect' },
      ['dashboard', 'revenue'],
      'dashboard',
    ],
    [
      'unknown types and fields of the wrong kind are dropped',
      {
        tabs: [{ type: 'shell' }, { type: 'file', resource_id: 7 }, { type: 'brief', resource_id: '4', title: 'B' }],
        activeTabId: 'brief:4',
      },
      ['brief:4'],
      'brief:4',
    ],
  ])('restores saved tabs: %s', (_, saved, ids, active) => {
    localStorage.setItem(DEV_TABS_KEY, JSON.stringify(saved))
    const tabs = useDevTabsStore()
    tabs.restoreFromStorage()
    expect(tabs.tabs.map((t) => t.id)).toEqual(ids)
    expect(tabs.activeTabId).toBe(active)
  })

  it('removes unreadable saved tabs', () => {
    localStorage.setItem(DEV_TABS_KEY, '{"tabs":')
    useDevTabsStore().restoreFromStorage()
    expect(localStorage.getItem(DEV_TABS_KEY)).toBeNull()
  })
})

describe('extensions and briefs', () => {
  beforeEach(async () => {
    await useDeveloperAuthStore().login(direct.email, direct.password)
  })

  it('selects the first extension, keeps a still-listed one and switches to the archived list', async () => {
    const extensions = useDeveloperExtensionStore()
    await extensions.fetchExtensions()
    expect(extensions.currentExtensionId).toBe(101)
    await extensions.loadExtension(104)
    await extensions.fetchExtensions()
    expect(extensions.currentExtensionId).toBe(104)
    expect(extensions.publishedExtensions.map((e) => e.id)).toEqual([102])
    await extensions.setExtensionsViewMode('archived')
    expect(extensions.extensions.map((e) => e.name)).toEqual(['Old Widget'])
    expect(extensions.currentExtensionId).toBe(105)
    const calls = await requestsTo(sim, '/api/developer/extensions')
    expect(calls.map((c) => c.query)).toEqual(['', '', '?archived=1'])
  })

  it('reports the fixed text when a save fails without a server message', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/developer/extensions/101', method: 'PUT', status: 500, body: {} })
    const extensions = useDeveloperExtensionStore()
    expect(await extensions.updateExtension(101, { icon: 'mdi-star' })).toEqual({ success: false, error: 'Failed to update extension.' })
  })

  it('reads briefs under the context base and finds the brief of an extension', async () => {
    const studio = useExtensionStudioStore()
    await studio.fetchBriefs()
    expect(studio.briefForExtension(102)?.status).toBe('deployed')
    expect(studio.draftBriefs.map((b) => b.id)).toEqual([4])
    expect(studio.activeBriefs.map((b) => b.id)).toEqual([1, 3])
    await studio.setBriefsViewMode('archived')
    expect(studio.briefs.map((b) => b.id)).toEqual([5])

    studio.setContext('tenant')
    await studio.fetchBriefs()
    expect(await requestsTo(sim, '/api/extension-builder')).toHaveLength(1)
    studio.resetContext()
    expect(studio.studioBasePath).toBe('/developer/studio')
  })

  it('opens each studio view as one tab and leaves the brief closed', async () => {
    const studio = useExtensionStudioStore()
    const tabs = useDevTabsStore()
    studio.openConnect()
    studio.openConnect()
    studio.openRevenue()
    studio.openDeployed()
    studio.openSettings()
    expect(tabs.tabs.map((t) => [t.id, t.title])).toEqual([
      ['connect', 'devConnect.navTitle'],
      ['revenue', 'Revenue Dashboard'],
      ['deployed', 'Deployed Extensions'],
      ['settings:general', 'General'],
    ])
    await studio.openLibraryCapabilities({ id: 'ext_lib_01', name: 'Library 1' })
    expect(studio.libraryCapsTools).toEqual([{ name: 'ext_lib_01.list', description: 'List the records.' }])
    expect(tabs.activeTabId).toBe('library-capabilities:ext_lib_01')
  })

  it('a workspace sign-out empties the studio in memory; the saved tabs and mode stay for the next open', async () => {
    const studio = useExtensionStudioStore()
    const extensions = useDeveloperExtensionStore()
    const tabs = useDevTabsStore()
    const revenue = useDeveloperRevenueStore()
    const settings = useDevSettingsStore()
    const agent = useDeveloperAgentStore()
    await Promise.all([
      studio.fetchBriefs(),
      extensions.fetchExtensions(),
      revenue.fetchPayouts(),
      settings.fetchTeam(),
      agent.fetchCreditBalance(),
      studio.setStudioMode('advanced'),
    ])
    studio.openConnect()
    await probeExtensionLogo(101)
    for (const held of [studio.briefs, extensions.extensions, tabs.tabs, revenue.payouts, settings.team])
      expect(held.length).toBeGreaterThan(0)
    expect(agent.creditBalance).not.toBeNull()
    const savedTabs = localStorage.getItem(DEV_TABS_KEY)
    expect(JSON.parse(savedTabs!).activeTabId).toBe('connect')

    useTenantStore().logout()

    expect([studio.briefs, studio.activeView, extensions.extensions, extensions.currentExtensionId]).toEqual([[], null, [], null])
    expect([tabs.tabs, tabs.activeTabId, revenue.payouts, settings.team, agent.creditBalance]).toEqual([[], null, [], [], null])
    expect(studio.studioMode).toBe('advanced')
    expect(localStorage.getItem(DEV_TABS_KEY)).toBe(savedTabs)
    tabs.restoreFromStorage()
    expect(tabs.activeTabId).toBe('connect')
    // the next user's bearer asks again whether the logo is there
    await probeExtensionLogo(101)
    expect(await requestsTo(sim, '/api/developer/extensions/101/logo-bytes')).toHaveLength(2)
  })
})

describe('extension logos', () => {
  beforeEach(async () => {
    await useDeveloperAuthStore().login(direct.email, direct.password)
  })

  it('answers null for an id that is not digits, without asking', async () => {
    expect(await probeExtensionLogo('../101')).toBeNull()
    expect(await probeExtensionLogo('ext_dev_notes')).toBeNull()
    const log = (await sim.control('GET', '/control/requests')) as { requests: { path: string }[] }
    expect(log.requests.some((r) => r.path.includes('logo-bytes'))).toBe(false)
  })

  it('shares one probe, keeps a 404 and asks again after a 500', async () => {
    const [a, b] = await Promise.all([probeExtensionLogo(101), probeExtensionLogo('101')])
    expect(a).toBe('/developer/extensions/101/logo-bytes')
    expect(b).toBe(a)
    expect(await probeExtensionLogo(102)).toBeNull()
    expect(await probeExtensionLogo(102)).toBeNull()
    expect(await requestsTo(sim, '/api/developer/extensions/102/logo-bytes')).toHaveLength(1)

    await sim.control('POST', '/control/faults', { path: '/api/developer/extensions/104/logo-bytes', status: 500, times: 1 })
    expect(await probeExtensionLogo(104)).toBeNull()
    expect(await probeExtensionLogo(104)).toBeNull()
    expect(await requestsTo(sim, '/api/developer/extensions/104/logo-bytes')).toHaveLength(2)
    expect(await requestsTo(sim, '/api/developer/extensions/101/logo-bytes')).toEqual([
      expect.objectContaining({ method: 'HEAD', bearer: true }),
    ])
  })
})

describe('revenue', () => {
  beforeEach(async () => {
    await useDeveloperAuthStore().login(direct.email, direct.password)
  })

  it('loads the summary with its balance, the chart and the payouts, and requests a payout', async () => {
    const revenue = useDeveloperRevenueStore()
    await Promise.all([revenue.fetchSummary(), revenue.fetchChart(), revenue.fetchPayouts()])
    expect(revenue.balance?.payable_usd_cents).toBe(12345)
    expect(revenue.chartData).toHaveLength(12)
    expect(revenue.payouts).toHaveLength(3)
    await revenue.requestPayout('thanks')
    await expect(revenue.requestPayout()).rejects.toThrow()
    expect(revenue.error).toBe('Nothing to pay out.')
  })

  it('names a failed load by its own text', async () => {
    await sim.control('POST', '/control/faults', { path: '/api/developer/revenue/chart', status: 500, body: {} })
    await useDeveloperRevenueStore().fetchChart()
    expect(useDeveloperRevenueStore().error).toBe('Failed to load chart data')
  })
})
