// The builds list is the signed-in user's: one that comes back after the
// session ended does not reach the next user's page.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { api } from '@core/http/api'
import { freshPinia } from '@core/testing/pinia'
import { runSessionEndHooks } from '@core/session/lifecycle'
import { useExtensionBuilderStore } from './extensionBuilder'

afterEach(() => vi.restoreAllMocks())

describe('the builds list', () => {
  it('is dropped when it arrives after the session ended, and kept otherwise', async () => {
    freshPinia()
    const store = useExtensionBuilderStore()
    const answers: ((value: unknown) => void)[] = []
    vi.spyOn(api, 'get').mockImplementation(() => new Promise((resolve) => answers.push(resolve)) as never)
    const list = { data: { data: [{ id: 501, name: 'Draft Jobs', status: 'draft' }] } }

    const late = store.fetchBuilds()
    expect(store.loading).toBe(true)
    runSessionEndHooks()
    answers[0](list)
    expect(await late).toEqual([])
    expect([store.builds, store.loaded, store.loading]).toEqual([[], false, false])

    const current = store.fetchBuilds()
    answers[1](list)
    expect(await current).toEqual(list.data.data)
    expect([store.builds, store.loaded, store.loading]).toEqual([list.data.data, true, false])
  })
})
