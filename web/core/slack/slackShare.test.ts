import { describe, expect, it, vi } from 'vitest'
import { FakeHost } from '../testing/fakeHost'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../testing/simulatorSuite')
const { signInTo } = await import('../testing/session')
const { serverMessage } = await import('../http/serverError')
const { loadSlackTargets, memberName, sendToSlack, slackComment } = await import('./slackShare')

const { sim } = await simulatorSuite()
const [acme, globex] = sim.workspaces

type Logged = { method: string; path: string; body?: unknown }
const posted = async () =>
  ((await sim.control('GET', '/control/requests')) as { requests: Logged[] }).requests
    .filter((r) => r.method === 'POST' && r.path.startsWith('/api/slack/'))
    .map((r) => [r.path, r.body])

describe('sending to Slack', () => {
  it('finds the first connection with its channels and members; a workspace without one has none', async () => {
    await signInTo(sim, acme)
    const targets = await loadSlackTargets()
    expect([targets.connection?.team_name, targets.channels.map((c) => c.name), targets.members.map(memberName)]).toEqual([
      'Acme HQ',
      ['general', 'design'],
      ['Ada', 'Grace', 'carl'],
    ])
    await signInTo(sim, globex)
    expect(await loadSlackTargets()).toEqual({ connection: null, channels: [], members: [] })
  })

  it.each([
    [[], '', ''],
    [[], '  For the deck ', 'For the deck'],
    [['U0ADA'], '', '<@U0ADA>'],
    [['U0ADA', 'U0CARL'], 'Have a look', '<@U0ADA> <@U0CARL> Have a look'],
  ])('mentions %j with the note %j make the comment %j', (mentions, note, comment) => {
    expect(slackComment(mentions, note)).toBe(comment)
  })

  it('sends a file or a document to its own route; a refusal carries the server’s words', async () => {
    await signInTo(sim, acme)
    await sendToSlack('sc-1', 'C0GENERAL', { fileId: 'fi-1' }, '<@U0ADA> For the deck')
    await sendToSlack('sc-1', 'C0DESIGN', { documentId: 'd-4' }, '')
    expect(await posted()).toEqual([
      ['/api/slack/sc-1/channels/C0GENERAL/upload-vask-file', { file_id: 'fi-1', initial_comment: '<@U0ADA> For the deck' }],
      ['/api/slack/sc-1/channels/C0DESIGN/upload-document', { document_id: 'd-4', initial_comment: '' }],
    ])
    const refused = await sendToSlack('sc-1', 'C0GENERAL', { fileId: 'fi-404' }, '').catch((error: unknown) => error)
    expect(serverMessage(refused)).toBe('No such file.')
  })

  it('shares a card with its fields, the members to mention and the note as its context', async () => {
    await signInTo(sim, acme)
    const card = { title: 'Trip to Lisbon', subtitle: 'Sales visit', fields: [{ title: 'Route', value: 'LHR → LIS' }] }
    await sendToSlack('sc-1', 'C0GENERAL', { card }, '<@U0ADA> Booked', { ids: ['U0ADA'], note: ' Booked ' })
    expect(await posted()).toEqual([
      ['/api/slack/sc-1/channels/C0GENERAL/share-card', { ...card, mention_user_ids: ['U0ADA'], context: 'Booked' }],
    ])
  })

  it('puts outside ids into the path as one segment each', async () => {
    await signInTo(sim, acme)
    await expect(sendToSlack('sc-1/../x', 'C0GENERAL?y=1', { fileId: 'fi-1' }, '')).rejects.toBeTruthy()
    expect((await posted()).map(([path]) => path)).toEqual(['/api/slack/sc-1%2F..%2Fx/channels/C0GENERAL%3Fy%3D1/upload-vask-file'])
  })
})
