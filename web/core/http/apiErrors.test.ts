import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))

new FakeHost().install()
const { api } = await import('./api')
const { apiErrorMessage } = await import('./apiErrors')
const { t } = await import('../i18n')
const { signInTo } = await import('../testing/session')
const { simulatorSuite } = await import('../testing/simulatorSuite')

const { sim, acme } = await simulatorSuite({ signIn: true })

const caught = (request: Promise<unknown>) =>
  request.then(
    () => null,
    (error: unknown) => error,
  )
const translate = (key: string) => t(key)
const FALLBACK = 'common.actionFailed'

// An endpoint per call, so the flood guard never steps in.
let serial = 0
async function failedWith(status: number, body: unknown) {
  const path = `/agents/act-${++serial}`
  await sim.control('POST', '/control/faults', { path: `/api${path}`, status, body, count: 1 })
  return caught(api.post(path))
}

describe('the message of a failed call', () => {
  it.each([
    [402, { message: 'Top up to continue', requires_topup: true }, 'Top up to continue'],
    [422, { message: 'The given data was invalid.', errors: { email: ['The email is taken.'] } }, 'The given data was invalid.'],
    [422, { errors: { email: ['The email is taken.'], name: ['Too short.'] } }, 'The email is taken.'],
    [500, { error: 'quota_exceeded', message: 'Server Error' }, 'quota_exceeded'],
    [503, { error_key: 'ext_common.record_not_found', message: 'Record missing' }, "That record doesn't exist or was deleted."],
    [500, { error: { code: 'OUT_OF_CREDIT' }, message: 'You are out of credit' }, 'You are out of credit'],
    [500, { error: '', message: '' }, 'Something went wrong. Please try again.'],
    [502, 'Bad gateway', 'Something went wrong. Please try again.'],
    [500, { errors: { field: [42] } }, 'Something went wrong. Please try again.'],
    [422, { errors: [{ message: 'Add at least one step.' }, { message: 'Second' }] }, 'Add at least one step.'],
    [422, { message: 'Cannot activate.', errors: [{ message: 'Add at least one step.' }] }, 'Cannot activate.'],
    [400, { error: { message: 'Extension not found' }, message: 'Bad request' }, 'Extension not found'],
    [400, { data: { error: 'Connection refused' } }, 'Connection refused'],
    [400, { data: { error: { message: 'Key rejected' } } }, 'Key rejected'],
  ])('%i %j reads "%s"', async (status, body, text) => {
    expect(apiErrorMessage(await failedWith(status, body), translate, FALLBACK)).toBe(text)
  })

  it('of a real 403 and 422 from the workspace is the server message', async () => {
    const carl = acme.users.find((u) => u.email === 'carl@acme.test')!
    await signInTo(sim, acme, carl)
    const denied = await caught(api.get('/support-tickets/unseen-count'))
    expect(apiErrorMessage(denied, translate, FALLBACK)).toBe('This action is unauthorized.')
    const invalid = await caught(api.put('/user/preferences', [1]))
    expect(apiErrorMessage(invalid, translate, FALLBACK)).toBe('The preferences must be an object.')
  })

  it('without an answer is the fallback text, or the key itself without a translator', async () => {
    await sim.control('PUT', '/control/network', { mode: 'unreachable', workspace: acme.slug })
    const error = await caught(api.get('/tabs'))
    expect(apiErrorMessage(error, translate, FALLBACK)).toBe('Something went wrong. Please try again.')
    expect(apiErrorMessage(error, null, FALLBACK)).toBe(FALLBACK)
    expect(apiErrorMessage(new Error('not a request'), translate, FALLBACK)).toBe('Something went wrong. Please try again.')
  })

  it('skips a translation key when no translator is given', async () => {
    const error = await failedWith(500, { error_key: 'ext_common.record_not_found', message: 'Record missing' })
    expect(apiErrorMessage(error, undefined, FALLBACK)).toBe('Record missing')
  })
})
