// The nationalities list of the traveller and people forms, loaded once per
// page from the workspace.
import { ref } from 'vue'
import { api } from '../http/api'

export interface Nationality {
  code: string
  name: string
}

const nationalities = ref<Nationality[]>([])
let loaded = false
let loading: Promise<void> | null = null

function entriesOf(answer: unknown): Nationality[] {
  const body = answer as { countries?: unknown } | unknown[] | null
  const list = Array.isArray(body)
    ? body
    : Array.isArray((body as { countries?: unknown })?.countries)
      ? (body as { countries: unknown[] }).countries
      : []
  const entries: Nationality[] = []
  for (const item of list) {
    const record = item as { code?: unknown; name?: unknown } | null
    const code = typeof record?.code === 'string' ? record.code.trim().toUpperCase() : ''
    const name = typeof record?.name === 'string' && record.name.trim() !== '' ? record.name : code
    if (code && name) entries.push({ code, name })
  }
  return entries.sort((a, b) => a.name.localeCompare(b.name))
}

export function loadNationalities(): Promise<void> {
  if (loaded) return Promise.resolve()
  loading ??= api
    .get('/client/countries')
    .then((answer) => {
      nationalities.value = entriesOf(answer.data)
      loaded = true
    })
    .catch((error) => {
      console.warn('Failed to load nationalities:', error?.message ?? error)
    })
    .finally(() => {
      loading = null
    })
  return loading
}

export function useNationalities() {
  return { nationalities, loadNationalities }
}

export default useNationalities
