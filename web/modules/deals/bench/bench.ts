// The deals board as the deals tab draws it: first paint of five columns of
// 50 cards, and a card dragged between two columns of a board holding 2,000
// loaded cards (400 a stage), from dragstart to the repaint after the drop,
// against moving the same kind of node between two plain lists. The page
// answers the board's requests itself, so only drawing counts; the longest
// frame during each drag is recorded.
import { createApp, h, type App } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import type { AxiosAdapter, InternalAxiosRequestConfig } from 'axios'
import { api } from '@core/http/api'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import PipelineBoard from '../components/PipelineBoard.vue'
import { DEALS } from '../descriptors'
import { boardFor } from '../stores/pipelineBoard'

const STAGES = Array.from({ length: 5 }, (_, i) => ({
  id: 101 + i,
  pipeline_id: 1,
  name: `Stage ${i + 1}`,
  color: ['#2196F3', '#00BCD4', '#FF9800', '#9C27B0', '#4CAF50'][i],
  win_probability: 10 + i * 20,
  display_order: i,
}))
const PER_STAGE = 400
const PAGE = 50
const now = Date.now()
const cardsOf = (stageId: number) =>
  Array.from({ length: PER_STAGE }, (_, i) => ({
    id: `deal-${stageId}-${i}`,
    name: `Deal ${i} of stage ${stageId}`,
    company: `Company ${i}`,
    value: 1000 + i * 10,
    pipeline_id: 1,
    stage_id: stageId,
    updated_at: new Date(now - (i % 20) * 86_400_000).toISOString(),
  }))
const CARDS: Record<string, ReturnType<typeof cardsOf>> = Object.fromEntries(STAGES.map((s) => [String(s.id), cardsOf(s.id)]))

const reply = (config: InternalAxiosRequestConfig, data: unknown) =>
  Promise.resolve({ data, status: 200, statusText: 'OK', headers: {}, config })
const adapter: AxiosAdapter = (config) => {
  const url = config.url ?? ''
  if (url === '/pipelines') return reply(config, { data: [{ id: 1, name: 'Sales', is_default: true }] })
  if (url.endsWith('/stages')) return reply(config, { data: STAGES })
  const stage = /\/deals\/stage\/(\d+)/.exec(url)?.[1]
  if (stage) {
    const page = Number((config.params as { page?: number })?.page ?? 1)
    const all = CARDS[stage] ?? []
    return reply(config, {
      data: all.slice((page - 1) * PAGE, page * PAGE),
      meta: { current_page: page, last_page: Math.ceil(all.length / PAGE), total: all.length },
    })
  }
  return reply(config, { data: {} })
}
api.defaults.adapter = adapter

const vuetify = createAppVuetify()
const stage = document.getElementById('stage')!
const painted = () => new Promise<number>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))))
async function until(check: () => boolean) {
  while (!check()) await new Promise((r) => requestAnimationFrame(() => r(null)))
}
const cardCount = () => stage.querySelectorAll('[data-testid^="pipeline-card-"]').length

/** Frame gaps from start until stopped; the longest is what a user would feel. */
function watchFrames() {
  let last = performance.now()
  let longest = 0
  let running = true
  const step = (t: number) => {
    longest = Math.max(longest, t - last)
    last = t
    if (running) requestAnimationFrame(step)
  }
  requestAnimationFrame(step)
  return () => {
    running = false
    return longest
  }
}

let app: App | null = null
function mount() {
  app?.unmount()
  stage.replaceChildren()
  setActivePinia(createPinia())
  const pinia = createPinia()
  setActivePinia(pinia)
  app = createApp({ render: () => h(PipelineBoard, { descriptor: DEALS }) })
    .use(pinia)
    .use(vuetify)
    .use(i18n)
  app.mount(stage)
}

/** First paint of five columns of 50 cards. */
async function firstPaint() {
  const start = performance.now()
  mount()
  await until(() => cardCount() === STAGES.length * PAGE)
  return { took: (await painted()) - start }
}

/** Loads every page of every column: 2,000 cards on the board. */
async function loadAll() {
  mount()
  await until(() => cardCount() === STAGES.length * PAGE)
  const store = boardFor(DEALS)
  for (let page = 2; page <= PER_STAGE / PAGE; page++) await Promise.all(STAGES.map((s) => store.loadMore(s.id)))
  await until(() => cardCount() === STAGES.length * PER_STAGE)
  await painted()
  return { cards: cardCount() }
}

let moves = 0
/** Drags the top card of one column to the next, through the board's own drag events. */
async function drag() {
  const from = STAGES[moves % 2 ? 1 : 0]!
  const to = STAGES[moves % 2 ? 0 : 1]!
  moves++
  const card = stage.querySelector<HTMLElement>(`[data-testid="pipeline-column-${from.id}"] [data-testid^="pipeline-card-"]`)!
  const target = stage.querySelector<HTMLElement>(`[data-testid="pipeline-column-${to.id}"]`)!
  const id = card.dataset.testid!
  await painted()
  const stop = watchFrames()
  const start = performance.now()
  const data = new DataTransfer()
  card.dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true }))
  target.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }))
  target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }))
  card.dispatchEvent(new DragEvent('dragend', { dataTransfer: data, bubbles: true }))
  await until(() => !!target.querySelector(`[data-testid="${id}"]`))
  const took = (await painted()) - start
  return { took, longestFrame: stop() }
}

// Two plain lists holding the same 2,000 rows, and one node moved between them.
let lists: HTMLUListElement[] = []
function plainSetUp() {
  app?.unmount()
  app = null
  stage.replaceChildren()
  lists = STAGES.map((s) => {
    const ul = document.createElement('ul')
    for (const c of CARDS[String(s.id)]!) ul.appendChild(document.createElement('li')).textContent = c.name
    return ul
  })
  const box = document.createElement('div')
  box.id = 'plain'
  box.append(...lists)
  stage.append(box)
}
let plainMoves = 0
async function plainMove() {
  const [from, to] = plainMoves++ % 2 ? [lists[1]!, lists[0]!] : [lists[0]!, lists[1]!]
  await painted()
  const stop = watchFrames()
  const start = performance.now()
  to.prepend(from.firstElementChild!)
  const took = (await painted()) - start
  return { took, longestFrame: stop() }
}

Object.assign(window, { bench: { firstPaint, loadAll, drag, plainSetUp, plainMove, cards: STAGES.length * PER_STAGE } })
