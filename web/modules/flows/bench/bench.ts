// A 500-step flow in the flow editor against Vue Flow alone drawing the same
// graph with its default node type: time from mount to every node drawn, and
// the frame times of a two-second drag. The editor's sentence, problem and save
// passes are counted during the drag and after the release. The page answers
// the editor's requests itself, so only drawing and editing are timed.
import { createApp, h, type App, type Component, type VNode } from 'vue'
import { createPinia } from 'pinia'
import { VueFlow } from '@vue-flow/core'
import '@vue-flow/core/dist/style.css'
import '@vue-flow/core/dist/theme-default.css'
import type { AxiosAdapter } from 'axios'
import { api } from '@core/http/api'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import '@core/theme/iconFonts'
import FlowEditor from '../components/FlowEditor.vue'
import type { FlowDocument } from '../flowDocument'
import type { Listener } from '../stores/listeners'
import { useListenersLang } from '../lang'

const STEPS = ['action', 'ai_step', 'transform', 'delay', 'loop', 'notify', 'webhook_out']
const COLUMNS = 20

/** A chain of `count` nodes laid out in rows; a few steps lack settings, so the flow has problems. */
function makeFlow(count: number): FlowDocument {
  const nodes: FlowDocument['nodes'] = []
  for (let i = 0; i < count; i++) {
    const type = i === 0 ? 'trigger' : STEPS[i % STEPS.length]
    const row = Math.floor(i / COLUMNS)
    const col = row % 2 ? COLUMNS - 1 - (i % COLUMNS) : i % COLUMNS
    const config: Record<string, unknown> =
      type === 'trigger'
        ? { trigger_type: 'manual', trigger_config: {} }
        : type === 'action'
          ? { action_type: 'tool', tool_name: i % 50 === 1 ? '' : 'createContact', tool_args: {} }
          : type === 'ai_step'
            ? { prompt: `Summarise step ${i}` }
            : type === 'delay'
              ? { delay_seconds: 60 * (1 + (i % 5)) }
              : type === 'notify'
                ? { channel: 'email', recipient: 'me', message: 'Done' }
                : type === 'webhook_out'
                  ? { method: 'POST', url: `https://hooks.example.com/${i}` }
                  : {}
    nodes.push({
      id: i === 0 ? 'trigger_1' : `${type}_${100 + i}`,
      type,
      label: `Step ${i}`,
      position: { x: col * 260, y: row * 140 },
      config,
    })
  }
  const edges = nodes.slice(1).map((n, i) => ({ id: `e_${nodes[i].id}_${n.id}`, from: nodes[i].id, to: n.id }))
  return { version: '1.0', variables: {}, nodes, edges }
}

api.defaults.adapter = ((config) =>
  Promise.resolve({ data: { data: {} }, status: 200, statusText: 'OK', headers: {}, config })) as AxiosAdapter

// Passes are counted by the texts they look up: the sentence reads its trigger
// phrase and the problems their messages once per pass, in one synchronous run.
const counts = { sentence: 0, problems: 0, saves: 0 }
function counter(key: keyof typeof counts, test: (k: string) => boolean) {
  let inPass = false
  return (k: unknown) => {
    if (inPass || typeof k !== 'string' || !test(k)) return
    inPass = true
    counts[key] += 1
    queueMicrotask(() => (inPass = false))
  }
}
const sentenceSeen = counter('sentence', (k) => k.startsWith('ext_agent_listeners.sentence_trigger'))
const problemSeen = counter('problems', (k) => k.startsWith('ext_agent_listeners.validation_'))
const composer = i18n.global as unknown as Record<'t' | 'te', (...args: unknown[]) => unknown>
const { t, te } = composer
composer.t = (...args: unknown[]) => (sentenceSeen(args[0]), problemSeen(args[0]), t(...args))
composer.te = (...args: unknown[]) => (problemSeen(args[0]), te(...args))

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve))
const painted = async () => {
  await frame()
  await frame()
}
const stage = () => document.getElementById('stage')!
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

let app: App | null = null
let host: HTMLElement | null = null
let round = 0
const size = { nodes: 500 }
type Editor = { markSaved: () => void }
let editor: Editor | null = null

const rootOf = (render: () => VNode) => createApp({ render })

function mountOurs(flow: FlowDocument, id: string) {
  const listener: Listener = { id, name: 'Bench', status: 'draft', trigger_type: 'manual', trigger_config: {}, flow_schema: flow }
  app = rootOf(() =>
    h(FlowEditor, {
      listener,
      ref: (r: unknown) => (editor = r as Editor | null),
      'onUpdate:flow': () => {
        counts.saves += 1
        editor?.markSaved()
      },
    }),
  )
    .use(createPinia())
    .use(createAppVuetify())
    .use(i18n)
}

function mountBare(flow: FlowDocument, id: string) {
  const nodes = flow.nodes.map((n) => ({ id: n.id, position: { ...n.position }, label: n.label, data: {} }))
  const edges = flow.edges.map((e) => ({ id: e.id, source: e.from, target: e.to }))
  app = rootOf(() =>
    h(VueFlow as unknown as Component, {
      id,
      nodes,
      edges,
      defaultViewport: { x: 0, y: 0, zoom: 0.8 },
      onPaneReady: (instance: { fitView: (o: object) => void }) => instance.fitView({ padding: 0.2 }),
    }),
  )
}

const allDrawn = (el: HTMLElement, n: number) => {
  const list = el.querySelectorAll<HTMLElement>('.vue-flow__node')
  if (list.length < n) return false
  for (const node of list) if (node.style.visibility !== 'visible') return false
  return true
}

/** Mounts one side and answers the milliseconds until every node is drawn. */
async function load(side: 'ours' | 'bare') {
  unmount()
  // The listener view has the module's texts before its flow arrives.
  await useListenersLang()
  const flow = makeFlow(size.nodes)
  host = document.createElement('div')
  stage().appendChild(host)
  await painted()
  const id = `bench-${side}-${round++}`
  const t0 = performance.now()
  if (side === 'ours') mountOurs(flow, id)
  else mountBare(flow, id)
  app!.mount(host)
  // The editor's minimap counts as part of what it draws.
  while (!allDrawn(host, size.nodes) || (side === 'ours' && host.querySelectorAll('.vue-flow__minimap-node').length < size.nodes))
    await frame()
  await painted()
  return performance.now() - t0
}

const fire = (target: EventTarget, type: string, x: number, y: number, buttons: number) =>
  target.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y, button: 0, buttons, bubbles: true, cancelable: true, view: window }))

/**
 * Drags the middle node for two seconds, one move a frame, and answers the
 * 95th percentile of the frame times and the passes during and after it.
 */
async function drag(ms = 2000) {
  const node = host!.querySelectorAll<HTMLElement>('.vue-flow__node')[Math.floor(size.nodes / 2)]
  const box = node.getBoundingClientRect()
  const x0 = box.left + box.width / 2
  const y0 = box.top + box.height / 2
  await sleep(2000) // whatever the load left pending settles first
  const before = { ...counts }
  fire(node, 'mousedown', x0, y0, 1)
  const times: number[] = []
  let last = await frame()
  const start = last
  while (last - start < ms) {
    const p = (last - start) / ms
    fire(document, 'mousemove', x0 + 200 * Math.sin(p * Math.PI * 2), y0 + 120 * p, 1)
    const now = await frame()
    times.push(now - last)
    last = now
  }
  const during = {
    sentence: counts.sentence - before.sentence,
    problems: counts.problems - before.problems,
    saves: counts.saves - before.saves,
  }
  const released = { ...counts }
  fire(document, 'mouseup', x0, y0 + 120, 0)
  // The editor saves 1.5 s after the release.
  await sleep(2500)
  const after = {
    sentence: counts.sentence - released.sentence,
    problems: counts.problems - released.problems,
    saves: counts.saves - released.saves,
  }
  times.sort((a, b) => a - b)
  return { p95: times[Math.min(times.length - 1, Math.floor(times.length * 0.95))], frames: times.length, during, after }
}

function unmount() {
  app?.unmount()
  host?.remove()
  app = null
  host = null
  editor = null
}

const setSize = (n: number) => void (size.nodes = n)
const bench = { load, drag, unmount, setSize }
;(window as unknown as { bench: unknown }).bench = bench

// Framed in another page (the desktop window), calls arrive as messages.
window.addEventListener('message', async (event) => {
  const call = event.data as { benchCall?: keyof typeof bench; args?: unknown[]; id?: number }
  if (!call?.benchCall) return
  const fn = bench[call.benchCall] as (...a: unknown[]) => unknown
  const result = await fn(...(call.args ?? []))
  ;(event.source as Window).postMessage({ benchReply: call.id, result }, '*')
})
