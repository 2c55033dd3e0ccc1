import { beforeEach, describe, expect, it } from 'vitest'
import { freshPinia } from '../../../core/testing/pinia'
import { useAgentStore } from './agent'

beforeEach(() => {
  freshPinia()
})

describe('the routing catalogue', () => {
  it.each([
    ['a catalogue with its version', { version: 3, agents: [] }, { version: 3, agents: [] }],
    ['a catalogue without a version', { agents: [] }, null],
    ['a list', [], null],
    ['nothing', undefined, null],
  ])('keeps %s only when versioned', (_case, catalog, kept) => {
    const agent = useAgentStore()
    agent.setRouterCatalog(catalog)
    expect(agent.routerCatalog).toEqual(kept)
  })
})
