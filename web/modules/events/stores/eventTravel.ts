// The travel planner's calls that an event's view makes. Plain calls, like
// the rest of the event view's: each open view keeps its own rows.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import type { TravelRow } from '../travelRules'
import { airportsFrom, type Airport, type Country } from '../airports'

type Id = number | string
const trip = (id: Id) => apiPath`/travel-planner/trips/${id}`

export interface TravelPage {
  travellers: TravelRow[]
  traveller_total: number
  traveller_count: number
  page: number
  per_page: number
}
export interface Receipt {
  id: Id
  merchant?: string | null
  carrier?: string | null
  notes?: string | null
  traveller_name?: string | null
  category?: string | null
  spend_date?: string | null
  amount?: number | null
  currency?: string | null
}
export interface TripRecord {
  id: Id
  status?: string
  data?: { event_ids?: unknown[] } | null
  event_ids?: unknown[]
  event_id?: unknown
}

export const eventTravel = {
  async rows(eventId: Id, q = '', page = 1): Promise<TravelPage> {
    const params: Record<string, unknown> = { type: 'event', id: eventId, page }
    if (q.trim()) params.q = q.trim()
    const body = dataOf<Partial<TravelPage>>((await api.get('/travel-planner/dashboard/detail', { params })).data)
    return {
      travellers: listOf<TravelRow>(body?.travellers),
      traveller_total: Number(body?.traveller_total ?? 0),
      traveller_count: Number(body?.traveller_count ?? 0),
      page: Number(body?.page ?? page),
      per_page: Number(body?.per_page ?? 25),
    }
  },
  async trip(id: Id): Promise<TripRecord> {
    return dataOf<TripRecord>((await api.get(trip(id))).data)
  },
  async setEvents(id: Id, eventIds: string[]): Promise<void> {
    await api.put(trip(id), { event_ids: eventIds })
  },
  async createTrip(body: Record<string, unknown>): Promise<TripRecord> {
    return dataOf<TripRecord>((await api.post('/travel-planner/trips', body)).data)
  },
  async bookHotel(id: Id, body: Record<string, unknown>): Promise<void> {
    await api.post(`${trip(id)}/hotel-bookings`, body)
  },
  async airports(q: string): Promise<Airport[]> {
    return airportsFrom((await api.get('/travel-planner/airports', { params: { q } })).data)
  },
  /** The country list, under `countries` or bare. */
  async countries(): Promise<Country[]> {
    const body = (await api.get('/client/countries')).data
    const list = Array.isArray(body) ? body : Array.isArray(body?.countries) ? body.countries : []
    return list.filter((c: Country | null) => c && typeof c.code === 'string' && c.code)
  },
  async receipts(eventId: Id): Promise<{ receipts: Receipt[]; categories: string[] }> {
    const body = (await api.get('/travel-planner/receipts', { params: { event_id: eventId } })).data
    const categories = listOf<string>(body?.filters?.categories)
    return { receipts: listOf<Receipt>(dataOf(body)), categories }
  },
  async updateReceipt(id: Id, changes: { traveller_name?: string | null; category?: string }): Promise<Partial<Receipt>> {
    return dataOf<Partial<Receipt>>((await api.put(apiPath`/travel-planner/receipts/${id}`, changes)).data) ?? {}
  },
}
