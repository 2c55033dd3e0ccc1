/**
 * The read-me goes through the sanitiser, which needs a faithful DOM.
 * @vitest-environment jsdom
 */
// The extension view around its bundle, against the simulator: the header,
// install behind the third-party question, removal, the read-me through the
// sanitiser and the credentials form.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getActivePinia, type Pinia } from 'pinia'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { signInTo } = await import('@core/testing/session')
const { mountView, until } = await import('@core/testing/mountView')
const { useTabsStore } = await import('@frame/stores/tabs')
const { useExtensionRuntimeLang } = await import('../lang')
const { default: ExtensionView } = await import('./ExtensionView.vue')

const suite = await simulatorSuite({ signIn: false })
const { sim, acme } = suite
let view: Awaited<ReturnType<typeof mountView>> | null = null

const signIn = (email: string) =>
  signInTo(
    sim,
    acme,
    acme.users.find((u) => u.email === email)!,
  )

beforeEach(async () => {
  await signIn('sam@acme.test')
  await useExtensionRuntimeLang()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  view?.unmount()
  view = null
})

async function open(extensionId: string) {
  view = await mountView(ExtensionView, { extensionId }, { pinia: getActivePinia() as Pinia })
  await until(() => view!.find('extension-header') && !view!.find('extension-loading'), 'the loaded view')
}
const confirm = async () => {
  await until(() => view!.find('extension-confirm-ok'), 'the question')
  view!.find('extension-confirm-ok')!.click()
}
const field = (key: string) => view!.find(`credential-${key}`)!
function typeInto(key: string, value: string): void {
  const input = field(key).querySelector('input')!
  input.value = value
  input.dispatchEvent(new Event('input'))
}

describe('an extension that is not installed', () => {
  it('shows its header, the sanitised read-me and Install, and no bundle', async () => {
    await open('ext_fx_creds')
    expect(view!.text('extension-name')).toBe('Credentials fixture')
    expect(view!.text('extension-developer')).toBe('Keysmith Ltd')
    expect(view!.text('extension-version')).toBe('1.0.0')
    expect(view!.text('extension-size')).toBe('Size: 2 files')
    expect(view!.find('extension-host')).toBeNull()
    expect(view!.find('extension-credentials')).toBeNull()
    const readme = view!.find('extension-readme')!
    expect(readme.querySelector('h1')!.textContent).toBe('Keysmith')
    expect(readme.innerHTML).toContain('Connects your <strong>Keysmith</strong> account.<br>Second line kept.')
    expect(readme.querySelector('script')).toBeNull()
    expect(readme.querySelector('[onerror]')).toBeNull()
    expect([...readme.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual([null, 'https://docs.sim.test/keysmith'])
    expect((window as { __readmeRan?: boolean }).__readmeRan).toBeUndefined()
  })

  it('installs only after the third-party question, then loads as installed', async () => {
    await open('ext_fx_creds')
    view!.find('extension-install')!.click()
    await until(() => view!.find('extension-confirm'), 'the question')
    expect(view!.text('extension-confirm-text')).toContain('(Keysmith Ltd)')
    expect(await requestsTo(sim, '/api/installed-extensions')).toEqual([])
    await confirm()
    await until(() => view!.find('extension-credentials'), 'the credentials bar')
    expect(view!.find('extension-install')).toBeNull()
    // The bundle is fetched in the same tab; that it mounts is for the browser tests.
    await vi.waitFor(async () => expect(await requestsTo(sim, '/api/installed-extensions/ext_fx_creds/bundle')).toHaveLength(1))
    expect((await requestsTo(sim, '/api/installed-extensions/ext_fx_creds/resolve')).map((r) => r.status)).toEqual([404, 200])
  })
})

describe('removing an extension', () => {
  it.each([
    ['ext_fx_mandatory', false],
    ['ext_wrenvo', false],
    ['ext_demo', true],
  ])('%s offers removal: %s', async (id, offered) => {
    await open(id)
    expect(view!.find('extension-uninstall') !== null).toBe(offered)
  })

  it('asks first, then removes the extension and closes its tab', async () => {
    const tabs = useTabsStore()
    tabs.openTab('extension', 'ext_demo', { name: 'Demo' }, { preview: false })
    await open('ext_demo')
    view!.find('extension-uninstall')!.click()
    await until(() => view!.find('extension-confirm'), 'the question')
    expect(view!.text('extension-confirm-title')).toBe('Uninstall Demo?')
    expect(view!.text('extension-confirm-text')).toBe(
      'This will remove the extension, its credentials, and any associated permissions from all groups.',
    )
    await confirm()
    await until(() => tabs.tabs.length === 0, 'the tab closed')
    expect((await requestsTo(sim, '/api/installed-extensions/ext_demo')).map((r) => r.method)).toEqual(['DELETE'])
  })
})

describe('the credentials form', () => {
  async function installedCreds(email = 'sam@acme.test') {
    await signIn('grace@acme.test')
    await open('ext_fx_creds')
    view!.find('extension-install')!.click()
    await confirm()
    await until(() => view!.find('credentials-toggle'), 'the credentials bar')
    if (email !== 'grace@acme.test') {
      view!.unmount()
      await signIn(email)
      await open('ext_fx_creds')
      await until(() => view!.find('credentials-toggle'), 'the credentials bar')
    }
    view!.find('credentials-toggle')!.click()
    await until(() => view!.find('credentials-form'), 'the form')
  }

  it('shows each kind of field; a sign-in page opens in the system browser only from https', async () => {
    await installedCreds()
    expect(view!.text('credentials-toggle')).toBe('Configure Credentials')
    expect(view!.find('credentials-setup-required')).not.toBeNull()
    expect(view!.find('credentials-mode')).toBeNull()
    expect(view!.find('credential-signup')).toBeNull()
    expect(field('legacy').querySelector('[data-testid="credential-connect"]')).toBeNull()
    expect(field('api_key').querySelector('input')!.type).toBe('password')
    expect(field('region').querySelector('input')!.type).toBe('text')
    field('account').querySelector<HTMLElement>('[data-testid="credential-connect"]')!.click()
    await until(() => suite.host.callsOf('plugin:shell|open').length === 1, 'the system browser')
    expect(suite.host.callsOf('plugin:shell|open')).toEqual([{ path: 'https://auth.sim.test/keysmith/authorize?client=vask' }])
  })

  it('sends nothing when empty; saves the trimmed values as the user’s own and shows them as saved', async () => {
    await installedCreds()
    view!.find('credentials-save')!.click()
    await new Promise((r) => setTimeout(r, 100))
    expect(await requestsTo(sim, '/api/installed-extensions/ext_fx_creds/user-credentials')).toEqual([])
    typeInto('api_key', '  k-secret  ')
    typeInto('region', '   ')
    view!.find('credentials-save')!.click()
    await until(() => !view!.find('credentials-form'), 'the form closed')
    const [saved] = await requestsTo(sim, '/api/installed-extensions/ext_fx_creds/user-credentials')
    expect(saved.method).toBe('POST')
    await until(() => view!.text('credentials-toggle') === 'Credentials Configured', 'the saved state')
    expect(view!.find('credentials-setup-required')).toBeNull()
    view!.find('credentials-toggle')!.click()
    await until(() => view!.find('credentials-form'), 'the form again')
    expect(field('api_key').querySelector('input')!.placeholder).toBe('••••••••••')
    expect(field('region').querySelector('input')!.placeholder).toBe('')
  })

  it('lets an administrator save the workspace default instead', async () => {
    await installedCreds('grace@acme.test')
    view!.find('credentials-mode-default')!.click()
    typeInto('region', 'eu-west')
    view!.find('credentials-save')!.click()
    await until(() => !view!.find('credentials-form'), 'the form closed')
    expect((await requestsTo(sim, '/api/installed-extensions/ext_fx_creds/credentials')).map((r) => r.method)).toEqual(['POST'])
    expect(await requestsTo(sim, '/api/installed-extensions/ext_fx_creds/user-credentials')).toEqual([])
  })
})
