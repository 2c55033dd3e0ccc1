// The vault's module texts against the simulator: fetched once per locale,
// English when the locale has none, and a locale unfit for a path never sent.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeHost } from '@core/testing/fakeHost'
import type { LoggedRequest } from '@core/testing/simulator'

new FakeHost().install()
const { simulatorSuite } = await import('@core/testing/simulatorSuite')
const { i18n } = await import('@core/i18n')
const { vaultTextLoader } = await import('./vaultTexts')

const { sim } = await simulatorSuite({ signIn: true })
const LANG = '/api/installed-extensions/ext_password_vault/lang/'
const asked = async () => {
  const log = (await sim.control('GET', '/control/requests')) as { requests: LoggedRequest[] }
  return log.requests.filter((r) => r.path.startsWith(LANG)).map((r) => r.path.slice(LANG.length).replace('/frontend', ''))
}
const text = (key: string) => i18n.global.t(`ext_password_vault.${key}`)

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {})
  i18n.global.locale.value = 'en-US'
})

describe('vault texts', () => {
  it('falls back to English for a locale the server has no texts for', async () => {
    i18n.global.locale.value = 'lt-LT'
    await vaultTextLoader()('lt-LT')
    expect(await asked()).toEqual(['lt-LT', 'en-US'])
    expect(text('types.login')).toBe('Login')
  })

  it('fetches a locale once per view, again in a new view', async () => {
    i18n.global.locale.value = 'de-DE'
    const load = vaultTextLoader()
    await Promise.all([load('de-DE'), load('de-DE')])
    await load('de-DE')
    expect(await asked()).toEqual(['de-DE'])
    expect(text('title')).toBe('Zugangsdaten')
    await vaultTextLoader()('de-DE')
    expect(await asked()).toEqual(['de-DE', 'de-DE'])
  })

  it('asks for English instead of a locale that could change the path', async () => {
    await vaultTextLoader()('../../user')
    expect(await asked()).toEqual(['en-US'])
  })
})
