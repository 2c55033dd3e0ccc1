// The calendar month view with many events, against FullCalendar drawing the
// same events prepared beforehand, in one page. The page answers the view's
// requests itself, so only drawing and the view's own work are timed.
import { createApp, h, nextTick, ref } from 'vue'
import { Calendar } from '@fullcalendar/core'
import dayGridPlugin from '@fullcalendar/daygrid'
import timeGridPlugin from '@fullcalendar/timegrid'
import listPlugin from '@fullcalendar/list'
import interactionPlugin from '@fullcalendar/interaction'
import rrulePlugin from '@fullcalendar/rrule'
import type { AxiosAdapter, InternalAxiosRequestConfig } from 'axios'
import { api } from '@core/http/api'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import { createPinia, setActivePinia } from 'pinia'
import { useTenantStore } from '@core/stores/tenant'
import { buildGridEvents, type CalendarEvent, type CalendarRecord } from '../calendarRules'
import { workspaceZonePlugin } from '../calendarGrid'
import { useCalendarStore } from '../stores/calendar'
import CalendarView from '../views/CalendarView.vue'

const ZONE = 'Europe/London'
const USER = 12
const COLOURS = ['#4285F4', '#F6BF26', '#0B8043', '#8E24AA', '#D50000', '#E67C73']

const calendars: CalendarRecord[] = COLOURS.map((color, i) => ({ id: `c${i}`, name: `Calendar ${i}`, color, is_default: i === 0 }))

/** `count` events over the month of `first` and the month after it. */
function makeEvents(count: number, first: Date): CalendarEvent[] {
  const out: CalendarEvent[] = []
  for (let i = 0; i < count; i++) {
    const month = i % 2
    const day = 1 + (Math.floor(i / 2) % 28)
    const start = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + month, day, 7 + (i % 10), (i % 4) * 15))
    const end = new Date(start.getTime() + (30 + (i % 3) * 30) * 60_000)
    out.push({
      id: `e${i}`,
      title: `Event ${i}`,
      calendar_id: `c${i % COLOURS.length}`,
      color: i % 7 === 0 ? '#795548' : null,
      start_at: start.toISOString().replace('.000Z', '.000000Z'),
      end_at: end.toISOString(),
      all_day: false,
      recurrence: i % 50 === 0 ? 'RRULE:FREQ=WEEKLY;COUNT=3' : null,
      attendees: i % 10 === 0 ? [{ user_id: USER, status: 'declined' }] : [],
    })
  }
  return out
}

let events: CalendarEvent[] = []

// The server, in the page.
const answer = (config: InternalAxiosRequestConfig, data: unknown) =>
  Promise.resolve({ data: { data }, status: 200, statusText: 'OK', headers: {}, config })
const adapter: AxiosAdapter = (config) => {
  const url = config.url ?? ''
  if (url.startsWith('/calendars')) return answer(config, calendars)
  if (url.startsWith('/calendar-events')) return answer(config, events)
  if (url.startsWith('/user/preferences')) return answer(config, { hidden_calendar_ids: [] })
  return answer(config, {})
}
api.defaults.adapter = adapter

const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))
const stage = () => document.getElementById('stage')!

async function until(check: () => boolean) {
  while (!check()) await new Promise((r) => setTimeout(r, 0))
}

// One app for the page, as in the program; each run mounts the view anew inside it.
const pinia = createPinia()
setActivePinia(pinia)
const shown = ref(0)
const viewHost = document.createElement('div')
viewHost.style.height = '100%'
createApp({ render: () => (shown.value ? h(CalendarView, { resourceId: 'all', key: shown.value }) : null) })
  .use(pinia)
  .use(createAppVuetify())
  .use(i18n)
  .mount(viewHost)
const tenant = useTenantStore(pinia)
tenant.setUser({ id: USER, name: 'Bench', email: 'bench@example.test' } as never)
tenant.setTimezone(ZONE)

let bare: Calendar | null = null
let runs = 0

async function clear() {
  shown.value = 0
  await nextTick()
  useCalendarStore(pinia).$reset()
  bare?.destroy()
  bare = null
  stage().innerHTML = ''
}

const firstMonth = () => {
  const now = new Date()
  return new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1))
}

/** The view: mounted to events painted, then the next month. */
async function ours(count: number) {
  await clear()
  events = makeEvents(count, firstMonth())
  stage().appendChild(viewHost)
  const store = useCalendarStore(pinia)
  const t0 = performance.now()
  shown.value = ++runs
  await until(() => store.events.length === count && document.querySelectorAll('.fc-event').length > 0)
  await nextTick()
  await painted()
  const first = performance.now() - t0
  const title = document.querySelector('[data-testid="calendar-title"]')!.textContent
  const t1 = performance.now()
  ;(document.querySelector('[data-testid="calendar-next"]') as HTMLElement).click()
  await until(() => document.querySelector('[data-testid="calendar-title"]')!.textContent !== title && !store.loadingEvents)
  await nextTick()
  await painted()
  return { first, switch: performance.now() - t1 }
}

/** FullCalendar alone with the same events, prepared beforehand. */
async function plain(count: number) {
  await clear()
  const prepared = buildGridEvents(
    makeEvents(count, firstMonth()),
    calendars,
    new Set(calendars.map((c) => String(c.id))),
    USER,
    'Untitled',
    ZONE,
  )
  const el = document.createElement('div')
  el.style.height = '820px'
  stage().appendChild(el)
  const t0 = performance.now()
  bare = new Calendar(el, {
    plugins: [dayGridPlugin, timeGridPlugin, listPlugin, interactionPlugin, rrulePlugin, workspaceZonePlugin],
    timeZone: ZONE,
    initialView: 'dayGridMonth',
    headerToolbar: false,
    height: '100%',
    editable: true,
    selectable: true,
    selectMirror: true,
    dayMaxEvents: true,
    nowIndicator: true,
    events: prepared,
  })
  bare.render()
  await painted()
  const first = performance.now() - t0
  const t1 = performance.now()
  bare.next()
  await painted()
  return { first, switch: performance.now() - t1 }
}

Object.assign(window, { bench: { ours, plain, clear } })
