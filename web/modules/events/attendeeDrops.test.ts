import { describe, expect, it } from 'vitest'
import { attendeesFor, type DropLookups } from './attendeeDrops'

const look: DropLookups = {
  department: async () => ({
    name: 'Sales',
    members: [
      { id: 7, name: 'Ada Staff', email: 'ada@acme.test' },
      { id: 8, name: 'Sam Staff', email: null },
    ],
  }),
  contact: async (id) =>
    id === '2'
      ? { company: 'Brightwater Ltd', key_contacts: [{ name: 'Kim Key', email: 'kim@bw.test', role: 'Buyer' }] }
      : { name: 'Solo Co', email: 'hello@solo.test', key_contacts: [] },
}

describe('attendees from a drop', () => {
  it.each([
    [
      'a department adds each member with the department',
      { kind: 'attendee', data: { type: 'department', id: 'dep-2', name: 'Sales' } },
      [
        {
          name: 'Ada Staff',
          email: 'ada@acme.test',
          attendee_type: 'team_member',
          attendee_id: '7',
          data: { department_id: 'dep-2', department_name: 'Sales' },
        },
        {
          name: 'Sam Staff',
          email: null,
          attendee_type: 'team_member',
          attendee_id: '8',
          data: { department_id: 'dep-2', department_name: 'Sales' },
        },
      ],
    ],
    [
      'a contact without an e-mail adds its key contacts under it',
      { kind: 'attendee', data: { type: 'contact', id: '2', name: 'Brightwater Ltd' } },
      [
        {
          name: 'Kim Key',
          email: 'kim@bw.test',
          attendee_type: 'contact',
          attendee_id: '2',
          data: { contact_name: 'Brightwater Ltd', key_contact_role: 'Buyer' },
        },
      ],
    ],
    [
      'a contact without key contacts adds itself',
      { kind: 'attendee', data: { type: 'contact', id: '9', name: 'Solo Co' } },
      [{ name: 'Solo Co', email: 'hello@solo.test', attendee_type: 'contact', attendee_id: '9', data: {} }],
    ],
    [
      'a contact with an e-mail adds itself without a look-up',
      { kind: 'attendee', data: { type: 'contact', id: '5', name: 'Evergreen', email: 'e@ev.test' } },
      [{ name: 'Evergreen', email: 'e@ev.test', attendee_type: 'contact', attendee_id: '5', data: {} }],
    ],
    [
      'a key contact goes under its parent',
      {
        kind: 'attendee',
        data: { type: 'key_contact', id: 'k1', name: 'Kim', parentContactId: '2', parentContactName: 'Brightwater Ltd', role: 'Buyer' },
      },
      [
        {
          name: 'Kim',
          email: null,
          attendee_type: 'contact',
          attendee_id: '2',
          data: { contact_name: 'Brightwater Ltd', key_contact_role: 'Buyer' },
        },
      ],
    ],
    [
      'a department member keeps its department',
      {
        kind: 'attendee',
        data: { type: 'department_member', id: 8, name: 'Sam', parentDepartmentId: 'dep-1', parentDepartmentName: 'Engineering' },
      },
      [
        {
          name: 'Sam',
          email: null,
          attendee_type: 'team_member',
          attendee_id: '8',
          data: { department_id: 'dep-1', department_name: 'Engineering' },
        },
      ],
    ],
    [
      'a team member from the team list',
      { kind: 'teamMember', data: { id: 12, name: 'grace', display_name: 'Grace Owner', email: 'grace@acme.test' } },
      [{ name: 'Grace Owner', email: 'grace@acme.test', attendee_type: 'team_member', attendee_id: '12', data: {} }],
    ],
    [
      'anything else is external',
      { kind: 'attendee', data: { type: 'lead', id: 3, name: 'Lee' } },
      [{ name: 'Lee', email: null, attendee_type: 'external', data: {} }],
    ],
  ] as const)('%s', async (_, payload, rows) => {
    const out = await attendeesFor(structuredClone(payload) as never, look)
    expect(out).toEqual(rows.map((r) => ({ role: 'general', rsvp_status: 'pending', ...r })))
  })
})
