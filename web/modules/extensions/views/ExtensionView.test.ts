/**
 * The read-me goes through the sanitiser, which needs a faithful DOM.
 * @vitest-environment jsdom
 */
// The extension view around its bundle, against the simulator: the header,
// install behind the third-party question, removal, the read-me through the
// sanitiser and the credentials form.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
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
  view = await mountView(ExtensionView, { extensionId }, { pinia: suite.pinia })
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
    const tabs = useTabsStore(suite.pinia)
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

describe('action prompts', () => {
  const action = (id: string) => view!.find(`prompt-action-${id}`)!
  const inAction = (id: string, testId: string) => action(id).querySelector<HTMLElement>(`[data-testid="${testId}"]`)
  const loaded = () => until(() => view!.find('extension-prompts'), 'the prompts')
  const fault = (method: string, path: string) => sim.control('POST', '/control/faults', { method, path, status: 500, body: {}, count: 1 })

  it.each([
    ['sam@acme.test', 'ext_wrenvo', 'a user without god mode'],
    ['grace@acme.test', 'ext_demo', 'an extension that is not a system one'],
  ])('%s on %s: none for %s, and nothing asked', async (email, id) => {
    await signIn(email)
    await open(id)
    await new Promise((r) => setTimeout(r, 100))
    expect(view!.find('extension-prompts')).toBeNull()
    expect(await requestsTo(sim, `/api/installed-extensions/${id}/action-prompts`)).toEqual([])
  })

  it('lists both levels with their prompts, marks, labels and history counts', async () => {
    await signIn('grace@acme.test')
    await open('ext_wrenvo')
    await loaded()
    expect(
      [...view!.find('prompts-folder')!.querySelectorAll<HTMLElement>('[data-testid^="prompt-action-"]')].map((e) => e.dataset.testid),
    ).toEqual(['prompt-action-summarise'])
    expect(inAction('summarise', 'prompt-customized')).not.toBeNull()
    expect(inAction('draft_reply', 'prompt-customized')).toBeNull()
    expect(inAction('summarise', 'prompt-current')!.textContent).toBe('Summarise the folder as a bullet list.')
    // Without a text for its key an action shows its id.
    expect(inAction('classify', 'prompt-label')!.textContent).toBe('classify')
    expect(inAction('draft_reply', 'prompt-history')!.textContent!.trim()).toBe('Prompt History (2)')
    expect(inAction('classify', 'prompt-history')).toBeNull()
  })

  it('saves an edited prompt at its level and shows it; a refused save keeps the editor and the text', async () => {
    await signIn('grace@acme.test')
    await open('ext_wrenvo')
    await loaded()
    inAction('draft_reply', 'prompt-edit')!.click()
    await until(() => inAction('draft_reply', 'prompt-editor'), 'the editor')
    const area = inAction('draft_reply', 'prompt-editor')!.querySelector('textarea')!
    expect(area.value).toBe('Draft a short, polite reply.')
    area.value = 'Reply in French.'
    area.dispatchEvent(new Event('input'))
    await fault('PUT', '/api/installed-extensions/ext_wrenvo/action-prompts')
    inAction('draft_reply', 'prompt-save')!.click()
    await until(() => inAction('draft_reply', 'prompt-failure'), 'the refusal')
    expect(inAction('draft_reply', 'prompt-failure')!.textContent).toBe('Failed to update prompt.')
    expect(inAction('draft_reply', 'prompt-editor')!.querySelector('textarea')!.value).toBe('Reply in French.')

    inAction('draft_reply', 'prompt-save')!.click()
    await until(() => inAction('draft_reply', 'prompt-current')?.textContent === 'Reply in French.', 'the saved prompt')
    expect(inAction('draft_reply', 'prompt-customized')).not.toBeNull()
    expect(inAction('draft_reply', 'prompt-history')!.textContent!.trim()).toBe('Prompt History (3)')
    const saves = await requestsTo(sim, '/api/installed-extensions/ext_wrenvo/action-prompts')
    expect(saves.filter((r) => r.method === 'PUT').map((r) => r.body)).toEqual([
      { action_id: 'draft_reply', action_level: 'item', prompt: 'Reply in French.' },
      { action_id: 'draft_reply', action_level: 'item', prompt: 'Reply in French.' },
    ])
  })

  it('shows an action’s history newest first and reverts by the entry’s place in the whole history', async () => {
    await signIn('grace@acme.test')
    await open('ext_wrenvo')
    await loaded()
    inAction('draft_reply', 'prompt-history')!.click()
    await until(() => document.querySelector('[data-testid="prompt-history-dialog"]'), 'the history')
    const entries = () => [...document.querySelectorAll<HTMLElement>('[data-testid="prompt-history-entry"]')]
    const who = entries().map((e) => e.querySelector('[data-testid="prompt-history-who"]')!.textContent)
    expect(who).toEqual(['Reverted by Ada Staff', 'Changed by Grace Owner'])
    expect(entries()[0].querySelector('[data-testid="prompt-history-old"]')!.textContent).toBe('Reply in one line.')
    entries()[0].querySelector<HTMLElement>('[data-testid="prompt-revert"]')!.click()
    await until(() => !document.querySelector('[data-testid="prompt-history-dialog"]'), 'the dialog closed')
    await until(() => inAction('draft_reply', 'prompt-current')?.textContent === 'Reply in one line.', 'the reverted prompt')
    const [revert] = await requestsTo(sim, '/api/installed-extensions/ext_wrenvo/action-prompts/revert')
    expect(revert.body).toEqual({ action_id: 'draft_reply', history_index: 1 })
  })

  it('a locked extension shows the lock and offers neither edit nor revert', async () => {
    await signIn('grace@acme.test')
    await open('ext_trades')
    await loaded()
    expect(view!.text('prompts-locked')).toBe('Prompt customization is locked for this extension')
    expect(view!.find('prompt-edit')).toBeNull()
  })
})
