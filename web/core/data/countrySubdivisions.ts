// States, provinces and regions of the countries that have a list, from the
// page asset. One fetch per page; a failed one is tried again by the next call.
export interface Subdivision {
  code: string
  name: string
}

type Table = Record<string, Subdivision[]>

export const SUBDIVISIONS_PATH = '/data/country-subdivisions.json'

let table: Table | null = null
let loading: Promise<Table> | null = null

function load(): Promise<Table> {
  if (table) return Promise.resolve(table)
  loading ??= fetch(SUBDIVISIONS_PATH, { credentials: 'omit' })
    .then(async (answer) => {
      if (!answer.ok) throw new Error(`status ${answer.status}`)
      const body = await answer.json()
      table = body && typeof body === 'object' ? (body as Table) : {}
      return table
    })
    .catch((error) => {
      console.warn('[countrySubdivisions] failed to fetch', error)
      return {} as Table
    })
    .finally(() => {
      loading = null
    })
  return loading
}

export async function getSubdivisions(code: string | null | undefined): Promise<Subdivision[]> {
  if (!code) return []
  const list = (await load())[code.toUpperCase()]
  return Array.isArray(list) ? list : []
}

export function preloadSubdivisions(): Promise<void> {
  return load().then(() => undefined)
}

export default getSubdivisions
