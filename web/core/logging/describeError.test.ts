import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import axios from 'axios'
import { startTestSimulator, trustSimulator, type Simulator } from '../testing/simulator'
import { describeError } from './describeError'

let sim: Simulator
const client = axios.create()

beforeAll(async () => {
  sim = await startTestSimulator()
  trustSimulator(sim, client)
})
afterAll(() => sim.stop())

describe('a failed request as one line', () => {
  it('names method, path and status, never the token, the query or the bodies', async () => {
    const token = sim.workspaces[0].users[0].token
    await sim.control('POST', '/control/faults', {
      path: '/api/billing/checkout',
      status: 422,
      body: { message: 'card 4242 declined', secret: 'answer-secret' },
    })
    const error = await client
      .post(
        `${sim.origin}/api/billing/checkout?token=query-secret`,
        { card: 'body-secret' },
        { headers: { Authorization: `Bearer ${token}` } },
      )
      .catch((e) => e)
    const line = describeError(error)
    expect(line).toBe(`POST ${sim.origin}/api/billing/checkout → 422: Request failed with status code 422`)
    for (const secret of [token, 'query-secret', 'body-secret', 'answer-secret', '4242']) expect(line).not.toContain(secret)
  })

  it('names a request that got no answer by its error code', async () => {
    await sim.control('PUT', '/control/network', { mode: 'unreachable' })
    const error = await client.get(`${sim.origin}/api/user`).catch((e) => e)
    await sim.control('PUT', '/control/network', { mode: 'normal' })
    expect(describeError(error)).toMatch(new RegExp(`^GET ${sim.origin}/api/user → E[A-Z]+: `))
  })

  it.each([
    [new Error('GET /x?token=abc failed'), 'GET /x?token=[redacted] failed'],
    [new Error('header was Bearer abc.def-ghi'), 'header was Bearer [redacted]'],
    ['vask://connect?domain=a.test&token=xyz', 'vask://connect?domain=a.test&token=[redacted]'],
  ])('masks secrets in other errors: %s', (error, line) => {
    expect(describeError(error)).toBe(line)
  })
})
