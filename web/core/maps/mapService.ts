// The map service: the tenant's token, the style and place-search addresses
// (settings, so a workspace can point them elsewhere), a place search that
// answers one point or none, and the map library loaded on first use. The
// token is only ever sent to these addresses.
import type * as MapboxGl from 'mapbox-gl'
import { workspaceOrigin } from '@core/http/globalClient'
import { useTenantStore } from '@core/stores/tenant'

export type LngLat = [number, number]

const DEFAULT_STYLES = { light: 'mapbox://styles/mapbox/light-v11', dark: 'mapbox://styles/mapbox/dark-v11' }
const DEFAULT_GEOCODE = 'https://api.mapbox.com/geocoding/v5/mapbox.places/{query}.json?limit=1'

const setting = (key: string) => {
  const value = useTenantStore().portalConfig?.[key]
  return typeof value === 'string' ? value.trim() : ''
}

/** The tenant's map token; empty when it has none. */
export const mapToken = () => setting('mapbox_token') || setting('wrenvo_mapbox_token')

// Relative addresses are on the workspace's own origin.
function resolve(address: string): string {
  if (!address.startsWith('/')) return address
  return new URL(address, workspaceOrigin() ?? window.location.origin).toString()
}

export function styleAddress(dark: boolean): string {
  const own = dark ? setting('map_style_dark_url') || setting('map_style_url') : setting('map_style_url')
  return own ? resolve(own) : dark ? DEFAULT_STYLES.dark : DEFAULT_STYLES.light
}

function geocodeAddress(text: string, token: string): string {
  const url = new URL(resolve((setting('map_geocode_url') || DEFAULT_GEOCODE).replace('{query}', encodeURIComponent(text))))
  if (!/^https?:$/.test(url.protocol)) throw new Error('The place search must be http(s)')
  url.searchParams.set('access_token', token)
  return url.toString()
}

/** A place search with its answers, misses included, kept for the life of its owner. */
export function placeSearch() {
  const known = new Map<string, Promise<LngLat | null>>()
  return (text: string): Promise<LngLat | null> => {
    const key = text.trim()
    const token = mapToken()
    if (!key || !token) return Promise.resolve(null)
    let found = known.get(key)
    if (!found) {
      // a bad address setting is a miss, not an error of the caller
      found = Promise.resolve()
        .then(() => fetch(geocodeAddress(key, token)))
        .then((r) => (r.ok ? r.json() : null))
        .then((body) => {
          const center = body?.features?.[0]?.center
          return Array.isArray(center) && center.length >= 2 && center.every(Number.isFinite) ? ([center[0], center[1]] as LngLat) : null
        })
        .catch(() => null)
      known.set(key, found)
    }
    return found
  }
}

/** Whether this engine can draw a map at all. */
export function hasWebGL(): boolean {
  try {
    const canvas = document.createElement('canvas')
    return Boolean(canvas.getContext('webgl2') ?? canvas.getContext('webgl'))
  } catch {
    return false
  }
}

let library: Promise<typeof MapboxGl> | null = null
export function loadMapbox(): Promise<typeof MapboxGl> {
  library ??= Promise.all([import('mapbox-gl'), import('mapbox-gl/dist/mapbox-gl.css')]).then(
    ([m]) => (m as unknown as { default?: typeof MapboxGl }).default ?? m,
  )
  return library
}

export interface MapParts {
  map: MapboxGl.Map
  gl: typeof MapboxGl
}
/** A map in the element, or null when there is no token, no WebGL or the library fails. */
export async function openMap(container: HTMLElement, options: { center: LngLat; zoom: number; style: string }): Promise<MapParts | null> {
  const token = mapToken()
  if (!token || !hasWebGL()) return null
  try {
    const gl = await loadMapbox()
    const map = new gl.Map({
      container,
      style: options.style,
      center: options.center,
      zoom: options.zoom,
      accessToken: token,
      attributionControl: false,
      performanceMetricsCollection: false,
    })
    map.addControl(new gl.NavigationControl({ showCompass: false }))
    return { map, gl }
  } catch {
    return null
  }
}

/** A marker whose popup is plain text. */
export function textMarker(parts: MapParts, at: LngLat, text: string, element?: HTMLElement) {
  const marker = new parts.gl.Marker(element ? { element } : { color: '#ec4899' }).setLngLat(at)
  if (text) marker.setPopup(new parts.gl.Popup({ offset: 12 }).setText(text))
  return marker.addTo(parts.map)
}

/** Fits the view around the points; one point is centred at the given zoom. */
export function fitPoints(parts: MapParts, points: LngLat[], maxZoom = 9) {
  if (points.length < 2) return
  const bounds = new parts.gl.LngLatBounds(points[0], points[0])
  for (const p of points) bounds.extend(p)
  parts.map.fitBounds(bounds, { padding: 50, maxZoom, duration: 0 })
}

/** Lines as one source and layer, drawn once the style is there. */
export function drawLines(parts: MapParts, id: string, lines: LngLat[][], paint: Record<string, unknown>) {
  const add = () => {
    if (parts.map.getSource(id)) return
    parts.map.addSource(id, {
      type: 'geojson',
      data: {
        type: 'FeatureCollection',
        features: lines.map((coordinates) => ({ type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates } })),
      },
    })
    parts.map.addLayer({ id, type: 'line', source: id, paint } as MapboxGl.LayerSpecification)
  }
  if (parts.map.isStyleLoaded()) add()
  else parts.map.once('load', add)
  // a new style drops the layer; put it back
  parts.map.on('style.load', add)
}
