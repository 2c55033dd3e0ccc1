// The schedules calendar's month view as the scheduled-tasks tab sets it up,
// with 1,000 occurrences, against a plain list of the same events, in one
// page: each side from mounting to its next painted frame.
import { createApp, h } from 'vue'
import FullCalendar from '@fullcalendar/vue3'
import dayGridPlugin from '@fullcalendar/daygrid'
import timeGridPlugin from '@fullcalendar/timegrid'
import listPlugin from '@fullcalendar/list'
import { monthEntries } from '../lib/scheduleCalendar'

const MONTH = new Date(Date.UTC(2026, 2, 1))
const EVENTS = Array.from({ length: 1000 }, (_, i) => ({
  id: `sch-${i % 40}@${i}`,
  title: `Schedule ${i % 40}`,
  start: new Date(MONTH.getTime() + Math.floor((i * 31 * 86_400_000) / 1000)).toISOString(),
  extendedProps: { schedule_id: `sch-${i % 40}` },
}))
const stage = document.getElementById('stage')!
const painted = () => new Promise<number>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))))
const format = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' })

async function ours() {
  stage.replaceChildren()
  const start = performance.now()
  const app = createApp({
    render: () =>
      h(FullCalendar, {
        options: {
          plugins: [dayGridPlugin, timeGridPlugin, listPlugin],
          initialView: 'dayGridMonth',
          initialDate: MONTH,
          headerToolbar: false,
          height: '100%',
          nowIndicator: true,
          dayMaxEvents: false,
          // as the tab hands the month view its runs: a few a day and the count of the rest
          events: monthEntries(EVENTS).map((e) =>
            e.extendedProps?.more === 1 ? { ...e, backgroundColor: 'transparent', borderColor: 'transparent', textColor: '#6200ea' } : e,
          ),
          eventOrder: 'more,start,-duration,allDay,title',
          eventContent: (arg: { event: { extendedProps: Record<string, unknown> } }) =>
            arg.event.extendedProps.more === 1 ? `+${String(arg.event.extendedProps.count)} more` : true,
        },
      }),
  })
  app.mount(stage)
  const took = (await painted()) - start
  const days = stage.querySelectorAll('.fc-daygrid-day').length
  app.unmount()
  return { took, days }
}

async function plain() {
  stage.replaceChildren()
  const start = performance.now()
  const list = document.createElement('ul')
  for (const e of EVENTS) list.appendChild(document.createElement('li')).textContent = `${format.format(new Date(e.start))} ${e.title}`
  stage.append(list)
  const took = (await painted()) - start
  list.remove()
  return { took }
}

Object.assign(window, { bench: { ours, plain, events: EVENTS.length } })
