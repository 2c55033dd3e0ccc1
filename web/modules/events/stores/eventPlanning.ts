// The requests of one event's view. Each view keeps its own rows (an event can
// be open in a tab and in a dialog at once), so these are plain calls.
import { api } from '@core/http/api'
import { dataOf, listOf } from '@core/http/storeCalls'
import type { Attendee, DocumentKind, EventFile, EventNote, EventRecord, EventSession, Supplier } from '../eventDetails'
import type { ImportMapping } from '../attendeeImport'
import type { Stage } from '../eventRules'
import type { Budget } from '../budgetRules'

type Id = number | string
const base = (id: Id) => `/events/${encodeURIComponent(String(id))}`

export interface ImportCheck {
  summary: { valid: number; invalid: number; new_contacts: number; matched: number; key_contacts: number }
  valid: {
    row: number
    name: string
    email?: string
    company?: string
    country_name?: string | null
    action?: string
    match_label?: string | null
  }[]
  invalid: { row: number; errors: { code: string; value?: string }[] }[]
  can_import: boolean
}

export interface PickedPerson {
  id: Id
  display_name: string
  email?: string | null
  type?: string
  user_id?: Id
}

export interface BookingOrder {
  category: string
  vendor: string
  pax: number
  total: number
  lines: {
    traveller: string
    travel_profile_id?: Id | null
    route?: string
    date?: string
    status?: string
    cost?: number
    flight_id?: Id | null
  }[]
}

export const eventPlanning = {
  async bookingOrders(id: Id): Promise<BookingOrder[]> {
    const body = dataOf<{ orders?: BookingOrder[] }>((await api.get(`${base(id)}/supplier-booking-orders`)).data)
    return listOf<BookingOrder>(body?.orders)
  },
  async event(id: Id): Promise<EventRecord> {
    return dataOf<EventRecord>((await api.get(base(id))).data)
  },
  async create(body: Record<string, unknown>): Promise<EventRecord> {
    return dataOf<EventRecord>((await api.post('/events', body)).data)
  },
  async save(id: Id, body: Record<string, unknown>): Promise<EventRecord> {
    return dataOf<EventRecord>((await api.put(base(id), body)).data)
  },
  async move(id: Id, stageId: Id): Promise<void> {
    await api.post(`${base(id)}/move`, { stage_id: stageId })
  },
  async uploadImage(id: Id, file: File): Promise<{ image_url?: string | null }> {
    const form = new FormData()
    form.append('image', file)
    return (await api.post(`${base(id)}/image`, form)).data
  },
  async removeImage(id: Id): Promise<void> {
    await api.delete(`${base(id)}/image`)
  },
  async budget(id: Id): Promise<Budget> {
    return dataOf<Budget>((await api.get(`${base(id)}/budget`)).data)
  },
  async stages(pipelineId: Id): Promise<Stage[]> {
    return listOf<Stage>(dataOf((await api.get(`/event-pipelines/${pipelineId}/stages`)).data))
  },

  async attendees(id: Id): Promise<Attendee[]> {
    return listOf<Attendee>(dataOf((await api.get(`${base(id)}/attendees`)).data))
  },
  async addAttendee(id: Id, body: Partial<Attendee>): Promise<Attendee> {
    return dataOf<Attendee>((await api.post(`${base(id)}/attendees`, body)).data)
  },
  async updateAttendee(id: Id, attendeeId: Id, changes: Partial<Attendee>): Promise<Attendee> {
    return dataOf<Attendee>((await api.put(`${base(id)}/attendees/${attendeeId}`, changes)).data)
  },
  async removeAttendee(id: Id, attendeeId: Id, deleteTravel: boolean): Promise<void> {
    await api.delete(`${base(id)}/attendees/${attendeeId}`, { params: { delete_travel: deleteTravel ? 1 : 0 } })
  },
  async startTravel(id: Id, attendeeId: Id): Promise<Id | null> {
    return (
      dataOf<{ travel_request_id?: Id }>((await api.post(`${base(id)}/attendees/${attendeeId}/travel`)).data)?.travel_request_id ?? null
    )
  },
  async checkImport(id: Id, rows: string[][], mapping: ImportMapping): Promise<ImportCheck> {
    return dataOf<ImportCheck>((await api.post(`${base(id)}/attendees/import/preview`, { rows, mapping })).data)
  },
  async confirmImport(id: Id, rows: string[][], mapping: ImportMapping): Promise<void> {
    await api.post(`${base(id)}/attendees/import/confirm`, { rows, mapping })
  },

  async sessions(id: Id): Promise<EventSession[]> {
    return listOf<EventSession>(dataOf((await api.get(`${base(id)}/sessions`)).data))
  },
  async addSession(id: Id, body: Partial<EventSession>): Promise<EventSession> {
    return dataOf<EventSession>((await api.post(`${base(id)}/sessions`, body)).data)
  },
  async removeSession(id: Id, sessionId: Id): Promise<void> {
    await api.delete(`${base(id)}/sessions/${sessionId}`)
  },

  async suppliers(id: Id): Promise<Supplier[]> {
    return listOf<Supplier>(dataOf((await api.get(`${base(id)}/suppliers`)).data))
  },
  async addSupplier(id: Id, body: Record<string, unknown>): Promise<Supplier> {
    return dataOf<Supplier>((await api.post(`${base(id)}/suppliers`, body)).data)
  },
  async setSupplierStatus(id: Id, supplierId: Id, status: string): Promise<void> {
    await api.put(`${base(id)}/suppliers/${supplierId}`, { data: { status } })
  },
  async removeSupplier(id: Id, supplierId: Id): Promise<void> {
    await api.delete(`${base(id)}/suppliers/${supplierId}`)
  },

  async addNote(id: Id, body: string): Promise<EventNote> {
    return dataOf<EventNote>((await api.post(`${base(id)}/notes`, { body })).data)
  },
  async removeNote(id: Id, noteId: Id): Promise<void> {
    await api.delete(`${base(id)}/notes/${noteId}`)
  },
  async files(id: Id): Promise<EventFile[]> {
    return listOf<EventFile>(dataOf((await api.get(`${base(id)}/files`)).data))
  },

  async share(id: Id, body: { access_tier: string; member_ids?: Id[]; sections: string[] }): Promise<string> {
    return String(dataOf<{ token?: string }>((await api.post(`${base(id)}/share-link`, body)).data)?.token ?? '')
  },
  async stopSharing(id: Id): Promise<void> {
    await api.delete(`${base(id)}/share-link`)
  },
  async clone(id: Id, body: Record<string, unknown>): Promise<EventRecord> {
    return dataOf<EventRecord>((await api.post(`${base(id)}/clone`, body)).data)
  },
  async cancel(id: Id, body: { cancel_travel: boolean; reason: string }): Promise<void> {
    await api.post(`${base(id)}/cancel`, body)
  },
  async document(id: Id, kind: DocumentKind, lang: string): Promise<Blob> {
    return (await api.get(`${base(id)}/export/${kind}`, { params: { lang }, responseType: 'blob' })).data as Blob
  },
  async fileDocument(id: Id, kind: DocumentKind, lang: string): Promise<void> {
    await api.get(`${base(id)}/export/${kind}`, { params: { lang, save: 1 } })
  },

  /** Contacts and workspace users for the attendee search, each with a name to show. */
  async searchPeople(q: string): Promise<{ contacts: PickedPerson[]; team: PickedPerson[] }> {
    const [contacts, people] = await Promise.all([
      api.get('/contacts/picker', { params: { q, limit: 8 } }).then((r) => listOf<PickedPerson>(dataOf(r.data))),
      api.get('/users/search-recipients', { params: { q, limit: 12 } }).then((r) => listOf<PickedPerson>(dataOf(r.data))),
    ])
    // The workspace's own people; the recipients search also answers contacts.
    const team = people.filter((p) => p.type === 'team' || p.type === 'user')
    return { contacts: contacts.filter((c) => c.display_name), team: team.filter((p) => p.display_name) }
  },
  async searchContacts(q: string): Promise<PickedPerson[]> {
    return listOf<PickedPerson>(dataOf((await api.get('/contacts/picker', { params: { q, limit: 10 } })).data)).filter(
      (c) => c.display_name,
    )
  },
  async createContact(body: { name: string; company: string; email: string; phone: string }): Promise<PickedPerson> {
    const contact = dataOf<PickedPerson & { name?: string }>((await api.post('/contacts', body)).data)
    return { ...contact, display_name: contact.display_name || contact.name || body.name || body.company }
  },
  async users(): Promise<{ id: Id; name: string; email?: string }[]> {
    return listOf<{ id: Id; name: string; email?: string }>(dataOf((await api.get('/users')).data))
  },
}
