import { describe, expect, it } from 'vitest'
import {
  attendeeData,
  attendeesCsv,
  bodyFrom,
  dateRange,
  documentName,
  formFrom,
  groupAttendees,
  mergeLive,
  nextRsvp,
  postcodeLabel,
  removalGuard,
  sectionsFor,
  shareLink,
  toggleParticipation,
  type Attendee,
} from './eventDetails'

const person = (id: number, name: string, extra: Partial<Attendee> = {}): Attendee => ({ id, name, ...extra })

describe('form', () => {
  it('fills defaults and reads an older notes text', () => {
    const form = formFrom({ id: 1, name: 'Gala', data: { notes: 'old' } })
    expect(form).toMatchObject({
      event_type: 'custom',
      participation_types: ['hosting'],
      format: 'in_person',
      currency: 'GBP',
      overview_notes: 'old',
    })
  })

  it('sends numbers or null, the first participation and only labelled custom fields', () => {
    const form = {
      ...formFrom({ id: 1, name: ' Gala ', data: { hotels: [1] } }),
      capacity: '120.7',
      budget: '',
      participation_types: ['sponsoring', 'attending'] as const,
      custom_fields: [
        { label: 'Dress', type: 'text' as const, value: 'Black tie' },
        { label: ' ', type: 'text' as const, value: 'lost' },
      ],
    }
    const body = bodyFrom({ ...form, participation_types: [...form.participation_types] }, { hotels: [1] })
    expect(body).toMatchObject({ name: 'Gala', capacity: 120, budget: null, start_date: null })
    expect(body.data).toMatchObject({
      participation_type: 'sponsoring',
      hotels: [1],
      custom_fields: [{ label: 'Dress', type: 'text', value: 'Black tie' }],
    })
  })

  it('reads and sends the destination and the arrival airports', () => {
    const data = {
      destination_city: 'Lisbon',
      destination_country: 'Portugal',
      arrival_airports: [{ iata: 'lis', name: 'Humberto Delgado', city: 'Lisbon', country: 'Portugal' }, { name: 'no code' }],
      recommended_airport: 'lis',
    }
    const form = formFrom({ id: 1, name: 'Gala', data })
    expect(form).toMatchObject({ recommended_airport: 'LIS', destination_city: 'Lisbon', destination_country: 'Portugal' })
    expect(form.arrival_airports.map((a) => a.iata)).toEqual(['LIS'])
    expect(bodyFrom(form).data).toMatchObject({
      arrival_airports: [{ iata: 'LIS', name: 'Humberto Delgado', city: 'Lisbon', country: 'Portugal' }],
      recommended_airport: 'LIS',
    })
    expect(bodyFrom(formFrom({ id: 2, name: 'Bare' })).data).toMatchObject({ arrival_airports: [], recommended_airport: null })
  })

  it('a live change keeps what the user changed and takes the rest', () => {
    const filled = formFrom({ id: 1, name: 'Gala', start_date: '2025-05-01', data: { venue: 'Hall' } })
    const editing = { ...filled, name: 'Gala Night' }
    const server = formFrom({ id: 1, name: 'Gala (server)', start_date: '2025-06-01', data: { venue: 'Barn' } })
    expect(mergeLive(editing, filled, server)).toMatchObject({ name: 'Gala Night', start_date: '2025-06-01', venue: 'Barn' })
  })

  it('the last participation cannot be removed; an added one takes its place in order', () => {
    expect(toggleParticipation(['hosting'], 'hosting')).toEqual(['hosting'])
    expect(toggleParticipation(['sponsoring'], 'hosting')).toEqual(['hosting', 'sponsoring'])
    expect(toggleParticipation(['hosting', 'attending'], 'hosting')).toEqual(['attending'])
  })

  it.each([
    ['US', 'zipCode'],
    ['gb', 'postcode'],
    ['AU', 'postcode'],
    ['NZ', 'postcode'],
    ['NL', 'postcode'],
    ['IE', 'eircode'],
    ['IN', 'pinCode'],
    ['CA', 'postalCode'],
    ['DE', 'plz'],
    ['BR', 'cep'],
    ['FR', 'postalCode'],
    ['', 'postalCode'],
  ])('postcode label of %j is %s', (country, key) => {
    expect(postcodeLabel(country)).toBe(key)
  })

  it.each([
    [true, ['hosting'], ['details']],
    [false, ['hosting'], ['dashboard', 'details', 'attendees', 'agenda', 'suppliers', 'budget', 'activity', 'files', 'notes']],
    [false, ['attending'], ['dashboard', 'details', 'agenda', 'activity', 'files', 'notes']],
    [false, ['sponsoring'], ['dashboard', 'details', 'attendees', 'budget', 'activity', 'files', 'notes']],
  ] as const)('sections of new=%s %j', (isNew, kinds, sections) => {
    expect(sectionsFor(isNew, [...kinds])).toEqual(sections)
  })

  it('offers the travel sections only to a host with the travel planner', () => {
    expect(sectionsFor(false, ['hosting'], true).slice(0, 8)).toEqual([
      'dashboard',
      'details',
      'attendees',
      'agenda',
      'travel',
      'hotels',
      'suppliers',
      'receipts',
    ])
    expect(sectionsFor(false, ['sponsoring'], true)).not.toContain('travel')
  })
})

describe('attendees', () => {
  it('groups by contact, a lone same-named one joins the ungrouped, which come last', () => {
    const list = [
      person(1, 'Loose'),
      person(2, 'Carla', { attendee_type: 'contact', attendee_id: 7, data: { contact_name: 'Brightwater' } }),
      person(3, 'Dan', { attendee_type: 'contact', attendee_id: 7, data: { contact_name: 'Brightwater' } }),
      person(4, ' cobalt ', { attendee_type: 'contact', attendee_id: 9, data: { contact_name: 'Cobalt' } }),
    ]
    const { groups } = groupAttendees(list)
    expect(groups.map((g) => [g.title, g.attendees.map((a) => a.id)])).toEqual([
      ['Brightwater', [2, 3]],
      [null, [1, 4]],
    ])
  })

  it('shows at most the cap, in group order', () => {
    const list = [
      ...Array.from({ length: 3 }, (_, i) => person(i, `L${i}`)),
      ...Array.from({ length: 3 }, (_, i) =>
        person(10 + i, `C${i}`, { attendee_type: 'contact', attendee_id: 1, data: { contact_name: 'Co' } }),
      ),
    ]
    const { groups, shown, total } = groupAttendees(list, 4)
    expect([shown, total]).toEqual([4, 6])
    expect(groups.map((g) => g.attendees.length)).toEqual([3, 1])
  })

  it('the RSVP chip cycles back to pending', () => {
    const seen = ['pending']
    for (let i = 0; i < 5; i++) seen.push(nextRsvp(seen.at(-1)))
    expect(seen).toEqual(['pending', 'confirmed', 'declined', 'tentative', 'waitlisted', 'pending'])
  })

  it.each([
    [{ flights: { status: 'booked' }, hotel: { status: 'na' } }, true, ['flights']],
    [{ flights: { status: 'on_hold' } }, true, ['flights']],
    [{ flights: { status: 'requested' }, visa: { status: 'not-started' } }, false, ['flights']],
    [{}, false, []],
  ])('removal with travel %j is blocked: %s', (byCategory, blocked, listed) => {
    const guard = removalGuard(person(1, 'A', { travel: { by_category: byCategory } }))
    expect(guard.blocked).toBe(blocked)
    expect(guard.categories.map((c) => c.category)).toEqual(listed)
  })

  it('keeps only values other than the defaults in the travel data', () => {
    expect(
      attendeeData({ travel_mode: 'none', travel_origin: ' ', visa_status: 'not_required', hotel: 'Inn', allowance: 0, dietary: 'vegan' }),
    ).toEqual({
      hotel: 'Inn',
      allowance: 0,
      dietary: 'vegan',
    })
  })

  it('exports every cell quoted, quotes doubled and formula starts defused', () => {
    const csv = attendeesCsv(
      [
        person(1, 'Jo "JJ" Smith', {
          email: '=HYPERLINK("x")',
          role: 'vip',
          rsvp_status: 'confirmed',
          attendee_type: 'external',
          data: { checked_in: true },
        }),
      ],
      ['Name', 'Email', 'Role', 'RSVP', 'Type', 'Travel Mode', 'Visa Status', 'Hotel Assignment', 'Dietary Preferences', 'Checked In'],
      'Yes',
      'No',
    )
    expect(csv.split('\n')).toEqual([
      '"Name","Email","Role","RSVP","Type","Travel Mode","Visa Status","Hotel Assignment","Dietary Preferences","Checked In"',
      '"Jo ""JJ"" Smith","\'=HYPERLINK(""x"")","vip","confirmed","external","","","","","Yes"',
    ])
  })
})

describe('names and links', () => {
  it.each([
    ['agenda', 'Spring Summit 2025', 'Agenda-Spring-Summit-2025.pdf'],
    ['executive', 'Zoë & Co.', 'Executive-Summary-Zoë-Co-.pdf'],
    ['attendee', '', 'Attendee-Summary-event.pdf'],
  ] as const)('%s of %j is %s', (kind, name, file) => {
    expect(documentName(kind, name)).toBe(file)
  })

  it('dates in British order, joined when they differ', () => {
    expect(dateRange('2025-03-05', '2025-03-07')).toBe('5 Mar 2025 – 7 Mar 2025')
    expect(dateRange('2025-03-05', '2025-03-05')).toBe('5 Mar 2025')
    expect(dateRange(null, '2025-03-05')).toBe('')
  })

  it('the share link is on the given origin', () => {
    expect(shareLink('https://acme.example/', 'a b')).toBe('https://acme.example/shared/event/a%20b')
  })
})
