import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'
import { requestsTo } from '@core/testing/simulator'
import { draftFor, localeChoices, localeStatus, testBody, type WelcomeEmailConfig } from '../lib/welcomeEmail'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { mountView, until } = await import('@core/testing/mountView')
const { default: WelcomeEmailView } = await import('./WelcomeEmailView.vue')
const { vuetifySelect } = await import('@core/testing/vuetifySelect')

const suite = await simulatorSuite({ signIn: true })
const { sim, acme } = suite

const config: WelcomeEmailConfig = {
  enabled: true,
  subject: 'Hi',
  html: '<p>Hi</p>',
  default_locale: 'en-US',
  supported_locales: ['en-US', 'de-DE', 'fr-FR'],
  locales: {
    'en-US': { subject: 'Hi', html: '<p>Hi</p>' },
    'de-DE': { subject: 'Hallo', html: '<p>Hallo</p>' },
    'fr-FR': { subject: 'Salut' },
  },
}

describe('welcome e-mail rules', () => {
  it.each([
    ['en-US', 'default'],
    ['de-DE', 'customized'],
    ['fr-FR', 'fallback'],
    ['it-IT', 'fallback'],
  ])('%s is %s', (locale, status) => {
    expect(localeStatus(config, locale)).toBe(status)
  })

  it('offers the supported locales, else the nine of the page', () => {
    expect(localeChoices(config)).toEqual(['en-US', 'de-DE', 'fr-FR'])
    expect(localeChoices({ supported_locales: [] })).toEqual([
      'en-US',
      'en-GB',
      'de-DE',
      'it-IT',
      'fr-FR',
      'es-ES',
      'es-419',
      'pt-BR',
      'ja-JP',
    ])
    expect(localeChoices({ supported_locales: null })).toHaveLength(9)
  })

  it('starts a locale from its own texts, else the default locale’s, and sends a test without empty fields', () => {
    expect(draftFor(config, 'de-DE')).toEqual({ subject: 'Hallo', html: '<p>Hallo</p>' })
    expect(draftFor(config, 'fr-FR')).toEqual({ subject: 'Salut', html: '<p>Hi</p>' })
    expect(draftFor(config, 'it-IT')).toEqual({ subject: 'Hi', html: '<p>Hi</p>' })
    expect(testBody('de-DE', '', '<p>x</p>')).toEqual({ locale: 'de-DE', html: '<p>x</p>' })
  })
})

describe('the welcome e-mail tab', () => {
  afterEach(() => document.body.replaceChildren())

  async function mountFor(contactType: string) {
    const view = await mountView(WelcomeEmailView, { contactType }, { pinia: suite.pinia })
    await until(() => view.find('welcome-subject'), 'the editor')
    await until(() => view.text('welcome-save') === 'Save', 'the area texts')
    const subject = () => view.find('welcome-subject')!.querySelector('input')!
    const typeSubject = async (text: string) => {
      subject().value = text
      subject().dispatchEvent(new Event('input'))
      await nextTick()
    }
    const chooseLocale = async (code: string) => {
      await vuetifySelect('welcome-locale').choose(code)
    }
    return { view, subject, typeSubject, chooseLocale }
  }

  it('saves the shown locale with the switch, keeps another locale’s unsaved edit, and marks a saved locale customized', async () => {
    const { view, subject, typeSubject, chooseLocale } = await mountFor('customer')
    expect(view.text('welcome-enabled')).toContain('Auto-send when new customers are created')
    expect(subject().value).toBe('Welcome, {{name}}')
    await chooseLocale('de-DE')
    expect(subject().value).toBe('Welcome, {{name}}')
    await typeSubject('Willkommen, {{name}}')
    await chooseLocale('en-US')
    await typeSubject('Welcome aboard')
    await chooseLocale('de-DE')
    expect(subject().value).toBe('Willkommen, {{name}}')
    view.find('welcome-save')!.click()
    await until(() => view.text('welcome-notice') === 'Saved', 'the save')
    const [put] = (await requestsTo(sim, '/api/welcome-email/customer')).filter((r) => r.method === 'PUT')
    expect(put.body).toEqual({
      locale: 'de-DE',
      subject: 'Willkommen, {{name}}',
      html: expect.stringContaining('welcome to us as a customer'),
      enabled: false,
    })
    await chooseLocale('en-US')
    expect(subject().value).toBe('Welcome aboard')
    expect(vuetifySelect('welcome-locale').titles()).toEqual([
      'en-US · Default',
      'en-GB · Falls back to default',
      'de-DE · Customized',
      'fr-FR · Falls back to default',
    ])
  })

  it.each([
    ['it was sent', null, 'Test email sent to ada@acme.test'],
    ['the account has no address', 'no address', 'Your account has no email address to send a test to.'],
    ['sending fails', 'fault', "Couldn't send the test email. Check your sender setup."],
  ])('a test send says when %s', async (_case, trouble, shown) => {
    if (trouble === 'no address') await sim.control('PATCH', `/control/workspaces/acme/users/${acme.users[0].id}`, { email: '' })
    if (trouble === 'fault')
      await sim.control('POST', '/control/faults', { method: 'POST', path: '/api/welcome-email/supplier/test', status: 500, count: 1 })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { view } = await mountFor('supplier')
    view.find('welcome-test')!.click()
    await until(() => view.text('welcome-notice') === shown, shown)
    const [sent] = await requestsTo(sim, '/api/welcome-email/supplier/test')
    expect(sent.body).toEqual({ locale: 'en-US', subject: 'Welcome, {{name}}', html: expect.stringContaining('as a supplier') })
  })

  it.each([
    ['the server’s message', { message: 'Welcome e-mails are switched off.' }, 'Welcome e-mails are switched off.'],
    ['the fallback', {}, "Couldn't load the welcome email"],
  ])('a failed load shows %s', async (_case, body, shown) => {
    await sim.control('POST', '/control/faults', { method: 'GET', path: '/api/welcome-email/customer', status: 500, count: 1, body })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const view = await mountView(WelcomeEmailView, { contactType: 'customer' }, { pinia: suite.pinia })
    await until(() => view.text('welcome-load-error') !== '', 'the error')
    await until(() => view.text('welcome-load-error') === shown, shown)
  })
})
