// The schedules calendar's month view with 1,000 occurrences against a plain
// list of the same events (target: at most 4x to rendered).
import { afterAll, bench, describe } from 'vitest'
import { Calendar } from '@fullcalendar/core'
import dayGridPlugin from '@fullcalendar/daygrid'

const MONTH = new Date(Date.UTC(2026, 2, 1))
const EVENTS = Array.from({ length: 1000 }, (_, i) => ({
  id: `sch-${i % 40}@${i}`,
  title: `Schedule ${i % 40}`,
  start: new Date(MONTH.getTime() + Math.floor((i * 31 * 86_400_000) / 1000)).toISOString(),
  extendedProps: { schedule_id: `sch-${i % 40}` },
}))

const host = document.createElement('div')
host.style.width = '1200px'
host.style.height = '800px'
document.body.appendChild(host)
afterAll(() => host.remove())

const format = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' })
export let sink = 0
const RUN = { time: 3000, warmupTime: 1000 }

describe('a month of 1,000 schedule occurrences', () => {
  bench(
    'a plain list of the events (baseline)',
    () => {
      const list = document.createElement('ul')
      for (const e of EVENTS) {
        const item = document.createElement('li')
        item.textContent = `${format.format(new Date(e.start))} ${e.title}`
        list.appendChild(item)
      }
      host.appendChild(list)
      sink += host.childElementCount
      list.remove()
    },
    RUN,
  )

  bench(
    'the calendar month view',
    () => {
      const calendar = new Calendar(host, {
        plugins: [dayGridPlugin],
        initialView: 'dayGridMonth',
        initialDate: MONTH,
        headerToolbar: false,
        dayMaxEvents: true,
        events: EVENTS,
      })
      calendar.render()
      sink += host.querySelectorAll('.fc-daygrid-day').length
      calendar.destroy()
    },
    RUN,
  )
})
