// First paint of a team board of 400 cards in 5 columns, as the boards
// section draws it, against the same titles as plain list items in the same
// page. The page answers the board's request itself, so only drawing counts.
import { createApp, h } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import type { AxiosAdapter, InternalAxiosRequestConfig } from 'axios'
import { api } from '@core/http/api'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import BoardView from '../../components/teams/BoardView.vue'

const COLUMNS = Array.from({ length: 5 }, (_, i) => ({ id: `c${i}`, name: `Stage ${i + 1}`, order: i + 1, color: 'grey', wip_limit: null }))
const CARDS = Array.from({ length: 400 }, (_, i) => ({
  id: i + 1,
  board_id: 1,
  column_id: `c${i % 5}`,
  display_order: Math.floor(i / 5),
  title: `Card ${i + 1}: follow up the lead`,
  priority: 5,
  labels: i % 3 ? [] : ['feature'],
  checklist: i % 4 ? [] : [{ id: `k${i}`, text: 'x', done: false }],
  assigned_member_id: 11,
  comment_count: i % 7,
}))
const BOARD = { id: 1, name: 'Big board', project_id: null, is_active: true, columns: COLUMNS, cards: CARDS }
const MEMBERS = [{ id: 11, name: 'Cody Reeves', role_title: 'Specialist' }]

const answer = (config: InternalAxiosRequestConfig, data: unknown) =>
  Promise.resolve({ data: { data }, status: 200, statusText: 'OK', headers: {}, config })
let shown = CARDS.length
const adapter: AxiosAdapter = (config) =>
  answer(config, config.url?.endsWith('/boards') ? [{ ...structuredClone(BOARD), cards: structuredClone(CARDS.slice(0, shown)) }] : {})
api.defaults.adapter = adapter

// the page's own Vuetify runs before any tab opens, so it is made once here
const vuetify = createAppVuetify()
const stage = document.getElementById('stage')!
const painted = () => new Promise<number>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now()))))
async function until(check: () => boolean) {
  while (!check()) await new Promise((r) => requestAnimationFrame(() => r(null)))
}

/** The board's first paint; `count` cards of the 400 (the chrome alone with 0). */
async function ours(count = CARDS.length) {
  shown = count
  stage.replaceChildren()
  const pinia = createPinia()
  setActivePinia(pinia)
  const start = performance.now()
  const app = createApp({ render: () => h(BoardView, { teamId: 5, members: MEMBERS }) })
    .use(pinia)
    .use(vuetify)
    .use(i18n)
  app.mount(stage)
  await until(
    () => !!stage.querySelector('[data-testid="board-columns"]') && stage.querySelectorAll('[data-testid="board-card"]').length === count,
  )
  const took = (await painted()) - start
  app.unmount()
  return { took }
}

async function plain() {
  stage.replaceChildren()
  const start = performance.now()
  const list = document.createElement('ul')
  for (const c of CARDS) list.appendChild(document.createElement('li')).textContent = c.title
  stage.append(list)
  const took = (await painted()) - start
  list.remove()
  return { took }
}

Object.assign(window, { bench: { ours, plain, cards: CARDS.length } })
