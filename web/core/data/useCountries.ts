// The workspace's country list: loaded once per page and shared by every
// view. Concurrent callers wait on one request; a failed load leaves the list
// empty so that the next caller tries again.
import { ref, readonly, type Ref } from 'vue'
import { api } from '../http/api'
import { listOf } from '../http/storeCalls'
import { logApiError } from '../logging/logApiError'
import { onSessionEnd } from '../session/lifecycle'
import { regionalIndicatorFlag } from './regionalIndicator'

export interface Country {
  code: string
  name: string
  dial_code?: string | null
  region?: string | null
  currency_code?: string | null
  currency?: string | null
  currency_name?: string | null
  currency_symbol?: string | null
  [key: string]: unknown
}

export interface CountryItem {
  value: string
  title: string
}

const list = ref<Country[]>([])
let loading: Promise<Country[]> | null = null

// Another workspace may list other countries.
onSessionEnd('countries', () => {
  list.value = []
  loading = null
})

function rowsOf(body: unknown): Country[] {
  const wrapped = body as { countries?: unknown; data?: unknown } | null
  return listOf<Country>(wrapped?.countries ?? wrapped?.data ?? body).filter(
    (c) => c && typeof c === 'object' && typeof c.code === 'string' && c.code !== '',
  )
}

function ensureLoaded(): Promise<Country[]> {
  if (list.value.length > 0) return Promise.resolve(list.value)
  if (loading) return loading
  const request = api
    .get('/countries')
    .then((answer) => {
      if (loading === request) list.value = rowsOf(answer.data)
      return list.value
    })
    .catch((error: unknown) => {
      logApiError('Failed to load countries:', error)
      return list.value
    })
    .finally(() => {
      if (loading === request) loading = null
    })
  loading = request
  return request
}

let colourFlags: boolean | null = null

// A system without colour flag glyphs draws the two letters, in grey or
// black; only a coloured pixel proves a flag was drawn.
function drawsColourFlags(): boolean {
  try {
    const canvas = document.createElement('canvas')
    canvas.width = 20
    canvas.height = 20
    const context = canvas.getContext('2d', { willReadFrequently: true })
    if (!context) return false
    context.font = '16px sans-serif'
    context.textBaseline = 'top'
    context.fillText(regionalIndicatorFlag('GB'), 0, 0)
    const pixels = context.getImageData(0, 0, 20, 20).data
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i + 3] > 0 && !(pixels[i] === pixels[i + 1] && pixels[i + 1] === pixels[i + 2])) return true
    }
    return false
  } catch {
    return false
  }
}

/** The flag of a two-letter code; empty when the system cannot draw colour flags. */
export function flagEmoji(code: unknown): string {
  const flag = regionalIndicatorFlag(code)
  if (flag === '') return ''
  colourFlags ??= drawsColourFlags()
  return colourFlags ? flag : ''
}

const upper = (code: unknown) => (typeof code === 'string' ? code.trim().toUpperCase() : '')

function byCode(code: unknown): Country | null {
  const wanted = upper(code)
  if (wanted === '') return null
  return list.value.find((c) => c.code.toUpperCase() === wanted) ?? null
}

const dialCodeFor = (code: unknown): string | null => byCode(code)?.dial_code || null
const regionFor = (code: unknown): string | null => byCode(code)?.region || null

function toItems(countries: readonly Country[] = list.value): CountryItem[] {
  return countries.map((c) => ({ value: c.code, title: `${flagEmoji(c.code)} ${c.name ?? ''}`.trim() }))
}

export function useCountries() {
  return {
    countries: readonly(list) as Readonly<Ref<readonly Country[]>>,
    ensureLoaded,
    byCode,
    toItems,
    dialCodeFor,
    regionFor,
    flagEmoji,
  }
}

export default useCountries
