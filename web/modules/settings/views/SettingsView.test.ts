import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, reactive } from 'vue'
import { mergeExtensionMessages } from '@core/i18n'
import { mountView, until, type MountedView } from '@core/testing/mountView'
import { requestsSettled } from '@core/testing/leftovers'
import { freshPinia } from '@core/testing/pinia'
import { useTenantStore } from '@core/stores/tenant'
import { useTabsStore } from '@frame/stores/tabs'
import { useExtensionsStore } from '@modules/extensions/stores/extensions'
import english from '../lang/en-US.json'
import SettingsView from './SettingsView.vue'

const ALL = [
  'billing',
  'general',
  'security',
  'passwords',
  'team',
  'download',
  'calendars',
  'integrations',
  'groups',
  'apiAccess',
  'support',
].map((k) => `component.settings.${k}`)

let view: MountedView | null = null
const props = reactive<{ initialSection: string | null; initialSectionAt: number | null }>({ initialSection: null, initialSectionAt: null })

async function open(width: number, section: string | null, keys = ALL, prepare?: () => void) {
  // The widget library asks the window's media queries for its breakpoints.
  ;(window as unknown as { happyDOM: { setViewport(size: { width: number; height: number }): void } }).happyDOM.setViewport({
    width,
    height: 900,
  })
  const pinia = freshPinia()
  mergeExtensionMessages(english)
  useTenantStore().setUser({ id: 7, name: 'ada lovelace byron', email: 'ada@acme.test', role: 'master', component_access: keys })
  useTenantStore().portalConfig = { has_inbox: false, has_client_portal: false, has_agent_teams: false }
  prepare?.()
  props.initialSection = section
  props.initialSectionAt = section ? 1 : null
  const Host = defineComponent({ setup: () => () => h(SettingsView, props) })
  view = await mountView(Host, {}, { pinia })
}

const shownSection = () => view!.find('settings-main')?.querySelector('[data-section]')?.getAttribute('data-section') ?? null
const entries = () => [...document.querySelectorAll('[data-testid^="settings-nav-"]')].map((e) => e.getAttribute('data-section'))
const active = () => document.querySelector('[data-testid^="settings-nav-"].v-list-item--active')?.getAttribute('data-section') ?? null

beforeEach(() => {
  view?.unmount()
  view = null
})
// The sections load from an origin nobody answers; their failed loads end within the test.
afterEach(async () => {
  view?.unmount()
  view = null
  await requestsSettled()
})

describe('SettingsView, wide', () => {
  it('shows the user header and the asked section, falling back to the first visible one', async () => {
    await open(1440, 'inbox')
    expect(view!.text('settings-user-initials')).toBe('AL')
    expect(view!.text('settings-user-role')).toBe('Owner')
    expect(view!.text('settings-user-email')).toBe('ada@acme.test')
    expect(entries()).not.toContain('inbox')
    expect(shownSection()).toBe('billing')
    expect(active()).toBe('billing')
    await until(() => view!.find('billing-settings') !== null, 'the AI credits section')
  })

  it('applies the same section again when it is asked for anew after moving on, and keeps it when none is asked', async () => {
    await open(1440, 'security')
    expect(shownSection()).toBe('security')
    view!.find('settings-nav-team')!.click()
    await nextTick()
    expect(shownSection()).toBe('team')
    props.initialSectionAt = 2
    await until(() => shownSection() === 'security', 'the section asked again')
    props.initialSection = null
    props.initialSectionAt = 3
    await nextTick()
    expect(shownSection()).toBe('security')
    props.initialSection = 'nowhere'
    props.initialSectionAt = 4
    await until(() => shownSection() === 'billing', 'the fallback after a later unknown section')
  })

  it('moves to the first visible section when the shown one is withdrawn, and shows nothing with no sections', async () => {
    await open(1440, 'security')
    const tenant = useTenantStore()
    tenant.user = { ...tenant.user!, component_access: ALL.filter((k) => k !== 'component.settings.security') }
    await until(() => shownSection() === 'billing', 'the fallback after the withdrawal')
    tenant.user = { ...tenant.user!, component_access: ['component.settings'] }
    await until(() => entries().length === 0, 'the empty list')
    expect(shownSection()).toBeNull()
    expect(view!.find('settings-user')).not.toBeNull()
  })

  it.each([
    ['shows it once the list has come in with it', true, 'travel'],
    ['gives way to the first visible one when the list cannot be had', false, 'billing'],
  ])('an extension\u2019s section asked for before the installed list has come in waits for it, then %s', async (_, arrives, shown) => {
    await open(1440, 'travel', ALL, () => (useExtensionsStore().loadingInstalled = true))
    await nextTick()
    expect(shownSection()).toBeNull()
    const extensions = useExtensionsStore()
    if (arrives) {
      extensions.installed = [{ extension_id: 'ext_flights_and_stays' } as never]
      extensions.installedFetched = true
    }
    extensions.loadingInstalled = false
    await until(() => shownSection() === shown, `the ${shown} section`)
    expect(active()).toBe(shown)
  })

  it('opens the gateway as its own tab and keeps the section shown', async () => {
    await open(1440, 'general')
    useExtensionsStore().installed = [{ extension_id: 'ext_mcp_gateway' } as never]
    await until(() => view!.find('settings-nav-integrations') !== null, 'the gateway entry')
    view!.find('settings-nav-integrations')!.click()
    await nextTick()
    expect(useTabsStore().activeTab).toMatchObject({
      type: 'native_mcp_gateway',
      resource_id: 'native_mcp_gateway',
      data: { name: 'MCP Servers' },
    })
    expect(shownSection()).toBe('general')
  })

  it('remounts the shown section when its tab is marked for a refresh, and clears the mark', async () => {
    // A section that asks nothing of the server when it mounts.
    await open(1440, 'downloadApps')
    const tabs = useTabsStore()
    tabs.openTab('settings', 'settings', { initialSection: 'downloadApps' })
    await until(() => view!.find('download-apps-settings') !== null, 'the section')
    const before = view!.find('download-apps-settings')
    tabs.markTabNeedsRefresh('settings', 'settings')
    await until(() => view!.find('download-apps-settings') !== null && view!.find('download-apps-settings') !== before, 'a fresh section')
    expect(tabs.getTab('settings', 'settings')?.needsRefresh).toBe(false)
    expect(shownSection()).toBe('downloadApps')
  })
})

describe('SettingsView, narrow', () => {
  it('with a section asked shows its pane with a back button; back and the reset event show the two-column list', async () => {
    await open(1024, 'security')
    expect(view!.find('settings-view')!.dataset.layout).toBe('narrow')
    expect(view!.find('settings-sidebar')).toBeNull()
    expect(view!.text('settings-back')).toBe('Security')
    view!.find('settings-back')!.click()
    await nextTick()
    expect(view!.find('settings-main')).toBeNull()
    expect(view!.find('settings-nav')!.classList).toContain('settings-grid')
    view!.find('settings-nav-general')!.click()
    await nextTick()
    expect(shownSection()).toBe('general')
    window.dispatchEvent(new Event('settings-reset-mobile'))
    await nextTick()
    expect(view!.find('settings-sidebar')).not.toBeNull()
  })

  it('without a section shows the list first', async () => {
    await open(1024, null)
    expect(view!.find('settings-sidebar')).not.toBeNull()
    expect(view!.find('settings-main')).toBeNull()
  })
})
