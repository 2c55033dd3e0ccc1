// The schedule dialog's form: dates and times are wall-clock values in the
// schedule's own time zone, so what the user typed is what is sent and what
// comes back, whatever zone the browser is in and however close to midnight.

export type Frequency = 'once' | 'minutely' | 'hourly' | 'daily' | 'weekly' | 'monthly' | 'yearly'
export const FREQUENCIES: Frequency[] = ['once', 'minutely', 'hourly', 'daily', 'weekly', 'monthly', 'yearly']
/** Frequencies fine enough for skipping weekdays to mean something. */
export const EXCLUDABLE: Frequency[] = ['minutely', 'hourly', 'daily']

export interface TimeWindow {
  start: string
  end: string
}

export interface ScheduleSpec {
  frequency: Frequency
  interval?: number
  start_at: string
  end_at?: string | null
  excluded_days?: number[]
  time_windows?: TimeWindow[]
  timezone?: string
}

export interface Schedule {
  id: string | number
  name: string
  description?: string | null
  template_task_id?: string | number | null
  template_slug?: string | null
  template_name?: string | null
  enabled: boolean
  schedule: ScheduleSpec
  execution?: { max_budget_usd?: number | null }
  next_run_at?: string | null
  last_run_at?: string | null
  last_error?: string | null
  stats?: { total_runs?: number; successful_runs?: number; failed_runs?: number; [k: string]: unknown }
  next_occurrences?: string[]
  [field: string]: unknown
}

export interface ScheduleForm {
  name: string
  description: string
  templateId: string | number | null
  frequency: Frequency
  interval: number
  startDate: string
  startTime: string
  endDate: string | null
  endTime: string
  excludedDays: number[]
  timeWindows: TimeWindow[]
  budget: number | string | null
  timezone: string
}

export const MIN_BUDGET = 0.01
export const MAX_BUDGET = 100
const WALL_TIME = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})(?::\d{2}(?:\.\d+)?)?$/

export function browserZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC'
  } catch {
    return 'UTC'
  }
}

/** The date "YYYY-MM-DD" and time "HH:MM" the clocks of `zone` show at `instant`. */
export function wallClockIn(instant: Date, zone: string): { date: string; time: string } {
  let parts: Intl.DateTimeFormatPart[]
  try {
    parts = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
    }).formatToParts(instant)
  } catch {
    return wallClockIn(instant, 'UTC')
  }
  const p = Object.fromEntries(parts.map((x) => [x.type, x.value]))
  return { date: `${p.year}-${p.month}-${p.day}`, time: `${p.hour}:${p.minute}` }
}

/**
 * A stored start or end as date and time in `zone`: a wall-clock text is
 * taken as it stands; one that names an instant (Z or an offset) is shown
 * as the zone's clocks read it.
 */
export function splitStored(text: string | null | undefined, zone: string): { date: string; time: string } | null {
  if (!text) return null
  const wall = WALL_TIME.exec(text)
  if (wall) return { date: wall[1], time: wall[2] }
  const time = Date.parse(text)
  return Number.isNaN(time) ? null : wallClockIn(new Date(time), zone)
}

export function newScheduleForm(now: Date, templateId: string | number | null = null, zone = browserZone()): ScheduleForm {
  const { date, time } = wallClockIn(now, zone)
  return {
    name: '',
    description: '',
    templateId,
    frequency: 'daily',
    interval: 1,
    startDate: date,
    startTime: time,
    endDate: null,
    endTime: '23:59',
    excludedDays: [],
    timeWindows: [],
    budget: 5,
    timezone: zone,
  }
}

export function formFromSchedule(s: Schedule, now: Date): ScheduleForm {
  const zone = s.schedule?.timezone || browserZone()
  const start = splitStored(s.schedule?.start_at, zone) ?? wallClockIn(now, zone)
  const end = splitStored(s.schedule?.end_at, zone)
  return {
    name: s.name ?? '',
    description: s.description ?? '',
    templateId: s.template_task_id ?? s.template_slug ?? null,
    frequency: FREQUENCIES.includes(s.schedule?.frequency) ? s.schedule.frequency : 'daily',
    interval: s.schedule?.interval ?? 1,
    startDate: start.date,
    startTime: start.time,
    endDate: end?.date ?? null,
    endTime: end?.time ?? '23:59',
    excludedDays: [...(s.schedule?.excluded_days ?? [])],
    timeWindows: (s.schedule?.time_windows ?? []).map((w) => ({ ...w })),
    budget: s.execution?.max_budget_usd ?? 2,
    timezone: zone,
  }
}

/** "once" runs a single time: the repeat settings are dropped, not just hidden. */
export function setFrequency(form: ScheduleForm, frequency: Frequency): void {
  form.frequency = frequency
  if (frequency === 'once') {
    form.interval = 1
    form.endDate = null
    form.endTime = '23:59'
    form.excludedDays = []
    form.timeWindows = []
  } else if (!EXCLUDABLE.includes(frequency)) form.excludedDays = []
}

/** The text key of what is wrong with a budget, or null. */
export function budgetError(value: number | string | null | undefined): string | null {
  if (value === null || value === undefined || (typeof value === 'string' && value.trim() === '')) return 'scheduledTasks.budgetRequired'
  const amount = typeof value === 'number' ? value : Number(value)
  if (!Number.isFinite(amount)) return 'scheduledTasks.budgetRequired'
  if (amount < MIN_BUDGET) return 'scheduledTasks.budgetMin'
  if (amount > MAX_BUDGET) return 'scheduledTasks.budgetMax'
  return null
}

/** The text key when the end date lies more than a year after today in the schedule's zone. */
export function endDateError(endDate: string | null, now: Date, zone: string): string | null {
  if (!endDate) return null
  const today = wallClockIn(now, zone).date
  const limit = `${Number(today.slice(0, 4)) + 1}${today.slice(4)}`
  return endDate > limit ? 'scheduledTasks.endDateTooFar' : null
}

export function buildSchedulePayload(form: ScheduleForm) {
  const once = form.frequency === 'once'
  return {
    name: form.name.trim(),
    description: form.description.trim() ? form.description.trim() : null,
    template_task_id: form.templateId,
    schedule: {
      frequency: form.frequency,
      interval: once ? 1 : Math.max(1, Math.floor(Number(form.interval) || 1)),
      start_at: `${form.startDate}T${form.startTime}:00`,
      end_at: !once && form.endDate ? `${form.endDate}T${form.endTime || '23:59'}:00` : null,
      excluded_days: once ? [] : [...form.excludedDays].sort((a, b) => a - b),
      time_windows: once ? [] : form.timeWindows.map((w) => ({ start: w.start, end: w.end })),
      timezone: form.timezone,
    },
    execution: { max_budget_usd: Number(form.budget) },
  }
}

/** "9:05 PM" for "21:05". */
export function twelveHour(time: string): string {
  const [h, m] = time.split(':').map(Number)
  if (!Number.isFinite(h) || !Number.isFinite(m)) return time
  return `${h % 12 === 0 ? 12 : h % 12}:${String(m).padStart(2, '0')} ${h < 12 ? 'AM' : 'PM'}`
}
