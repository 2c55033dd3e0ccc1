// The place search: one point or none, kept per text for its owner, and the
// token sent only with the configured map service's address.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshPinia } from '@core/testing/pinia'
import { useTenantStore } from '@core/stores/tenant'
import { placeSearch, styleAddress } from './mapService'

const answer = (features: unknown[]) => new Response(JSON.stringify({ features }), { status: 200 })
let fetchMock: ReturnType<typeof vi.fn>

beforeEach(() => {
  freshPinia()
  fetchMock = vi.fn(async (url: string) => (String(url).includes('Lisbon') ? answer([{ center: [-9.1, 38.7] }]) : answer([])))
  vi.stubGlobal('fetch', fetchMock)
})
afterEach(() => vi.unstubAllGlobals())

const configure = (config: Record<string, unknown>) => useTenantStore().setPortalConfig(config)

describe('place search', () => {
  it('answers the first point, or none for a miss, and asks once per text', async () => {
    configure({ mapbox_token: 'pk.t', map_geocode_url: 'https://maps.example/geo?q={query}' })
    const search = placeSearch()
    expect(await search('Lisbon')).toEqual([-9.1, 38.7])
    expect(await search(' Lisbon ')).toEqual([-9.1, 38.7])
    expect(await search('Nowhere')).toBeNull()
    expect(await search('Nowhere')).toBeNull()
    expect(fetchMock).toHaveBeenCalledTimes(2)
    const url = new URL(String(fetchMock.mock.calls[0][0]))
    expect([url.origin, url.searchParams.get('q'), url.searchParams.get('access_token')]).toEqual([
      'https://maps.example',
      'Lisbon',
      'pk.t',
    ])
  })

  it('asks nothing without a token or a text, and reads a failed answer as none', async () => {
    configure({})
    expect(await placeSearch()('Lisbon')).toBeNull()
    configure({ wrenvo_mapbox_token: 'pk.w' })
    expect(await placeSearch()('  ')).toBeNull()
    expect(fetchMock).not.toHaveBeenCalled()
    fetchMock.mockResolvedValueOnce(new Response('no', { status: 401 }))
    expect(await placeSearch()('Lisbon')).toBeNull()
  })

  it('refuses a place search that is not http(s)', async () => {
    configure({ mapbox_token: 'pk.t', map_geocode_url: 'javascript:alert(1)//{query}' })
    expect(await placeSearch()('Lisbon')).toBeNull()
    expect(fetchMock).not.toHaveBeenCalled()
  })

  it("takes the light or dark style from the settings, else the service's own", () => {
    configure({ map_style_url: 'https://maps.example/light.json' })
    expect([styleAddress(false), styleAddress(true)]).toEqual(['https://maps.example/light.json', 'https://maps.example/light.json'])
    configure({})
    expect(styleAddress(true)).toBe('mapbox://styles/mapbox/dark-v11')
  })
})
