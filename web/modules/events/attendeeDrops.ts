// Attendees from a drag of the explorer onto the attendee list. Only drags
// that started in this page count, and their fields are checked first.
import { api } from '@core/http/api'
import { dataOf, listOf } from '@core/http/storeCalls'
import { takeDrop, type DragPayload } from '@frame/explorer/dragData'
import type { Attendee } from './eventDetails'

type Row = Partial<Attendee>
type Data = Record<string, unknown>

export interface DropLookups {
  department: (
    id: string,
  ) => Promise<{ members?: { id: unknown; name?: string; email?: string | null }[]; name?: string; display_name?: string }>
  contact: (id: string) => Promise<{
    name?: string
    company?: string
    email?: string | null
    key_contacts?: { name?: string; email?: string | null; role?: string }[]
  }>
}

const str = (v: unknown) => (typeof v === 'string' ? v.trim() : v === null || v === undefined ? '' : String(v))
const fresh = (row: Row): Row => ({ role: 'general', rsvp_status: 'pending', email: null, ...row, data: row.data ?? {} })

const lookups: DropLookups = {
  department: async (id) => dataOf((await api.get(`/departments/${encodeURIComponent(id)}`)).data),
  contact: async (id) => dataOf((await api.get(`/contacts/${encodeURIComponent(id)}`)).data),
}

/** The attendees one dropped item adds, all general and pending. */
export async function attendeesFor(payload: DragPayload, look: DropLookups = lookups): Promise<Row[]> {
  const d: Data = payload.data
  const email = str(d.email) || null
  if (payload.kind === 'teamMember') {
    return [fresh({ name: str(d.display_name) || str(d.name), email, attendee_type: 'team_member', attendee_id: str(d.id) })]
  }
  const type = str(d.type)
  const department = (id: unknown, name: unknown) => (str(id) ? { department_id: str(id), department_name: str(name) } : {})
  if (type === 'department') {
    const dep = await look.department(str(d.id))
    const name = str(dep.display_name) || str(dep.name) || str(d.name)
    return listOf<{ id: unknown; name?: string; email?: string | null }>(dep.members).map((m) =>
      fresh({
        name: str(m.name),
        email: str(m.email) || null,
        attendee_type: 'team_member',
        attendee_id: str(m.id),
        data: department(d.id, name),
      }),
    )
  }
  if (type === 'contact') {
    if (email) return [fresh({ name: str(d.name), email, attendee_type: 'contact', attendee_id: str(d.id) })]
    const contact = await look.contact(str(d.id))
    const keys = listOf<{ name?: string; email?: string | null; role?: string }>(contact.key_contacts)
    const title = str(contact.company) || str(contact.name) || str(d.name)
    if (!keys.length) return [fresh({ name: title, email: str(contact.email) || null, attendee_type: 'contact', attendee_id: str(d.id) })]
    return keys.map((k) =>
      fresh({
        name: str(k.name),
        email: str(k.email) || null,
        attendee_type: 'contact',
        attendee_id: str(d.id),
        data: { contact_name: title, key_contact_role: str(k.role) },
      }),
    )
  }
  if (type === 'key_contact' && str(d.parentContactId)) {
    return [
      fresh({
        name: str(d.name),
        email,
        attendee_type: 'contact',
        attendee_id: str(d.parentContactId),
        data: { contact_name: str(d.parentContactName), key_contact_role: str(d.role) },
      }),
    ]
  }
  if (type === 'team_member' || type === 'department_member' || type === 'user') {
    return [
      fresh({
        name: str(d.name),
        email,
        attendee_type: 'team_member',
        attendee_id: str(d.id),
        data: department(d.parentDepartmentId, d.parentDepartmentName),
      }),
    ]
  }
  return [fresh({ name: str(d.name), email, attendee_type: 'external' })]
}

/** The rows of a drop that started here, or null when the drop is not ours to take. */
export function attendeesFromDrop(event: DragEvent): Promise<Row[]> | null {
  const payload = takeDrop(event)
  if (!payload || (payload.kind !== 'attendee' && payload.kind !== 'teamMember')) return null
  return attendeesFor(payload)
}
