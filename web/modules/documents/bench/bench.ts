// Keystroke to paint in a 100-page document: the document view against the
// editor library alone with the same extensions and content, in one page. The
// page answers the view's requests itself, so only editing and drawing are timed.
import { createApp, h } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { Editor } from '@tiptap/core'
import type { AxiosAdapter, InternalAxiosRequestConfig } from 'axios'
import { api } from '@core/http/api'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import { richTextExtensions } from '@core/richText/richText'
import DocumentView from '../views/DocumentView.vue'

const FEATURES = {
  headings: [1, 2, 3] as (1 | 2 | 3)[],
  alignment: true,
  code: true,
  codeBlock: true,
  quote: true,
  lists: true,
  tasks: true,
  highlight: true,
  link: 'edit' as const,
  placeholder: () => '',
}

/** About a page of headings, paragraphs and a list, `pages` times. */
function makeContent(pages: number) {
  const content: unknown[] = []
  for (let p = 0; p < pages; p++) {
    content.push({ type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: `Section ${p + 1}` }] })
    for (let i = 0; i < 8; i++)
      content.push({ type: 'paragraph', content: [{ type: 'text', text: `Paragraph ${i} of page ${p + 1}. `.repeat(6) }] })
    content.push({
      type: 'bulletList',
      content: [1, 2, 3].map((n) => ({
        type: 'listItem',
        content: [{ type: 'paragraph', content: [{ type: 'text', text: `Point ${n}` }] }],
      })),
    })
  }
  return { type: 'doc', content }
}

let doc: unknown = null
const answer = (config: InternalAxiosRequestConfig, data: unknown) =>
  Promise.resolve({ data: { data }, status: 200, statusText: 'OK', headers: {}, config })
const adapter: AxiosAdapter = (config) => {
  const url = config.url ?? ''
  if (url === '/documents/d-1') return answer(config, { id: 'd-1', name: 'Bench', content: doc, data: {}, activity: [] })
  if (url.endsWith('/path')) return answer(config, [{ id: 'd-1', name: 'Bench' }])
  return answer(config, {})
}
api.defaults.adapter = adapter

const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))
const stage = () => document.getElementById('stage')!

async function until(check: () => boolean) {
  while (!check()) await new Promise((r) => setTimeout(r, 10))
}

type Tiptap = { view: { dom: HTMLElement }; commands: { focus: (at: string) => boolean; insertContent: (text: string) => boolean } }
let oursEditor: Tiptap | null = null
let bareEditor: Editor | null = null

async function setUp(pages: number) {
  doc = makeContent(pages)
  const pinia = createPinia()
  setActivePinia(pinia)
  const host = document.createElement('div')
  host.style.cssText = 'flex: 1; height: 100%; overflow: auto'
  stage().appendChild(host)
  createApp({ render: () => h(DocumentView, { documentId: 'd-1', tabData: {} }) })
    .use(pinia)
    .use(createAppVuetify())
    .use(i18n)
    .mount(host)
  await until(() => (document.querySelector('#stage .ProseMirror')?.childElementCount ?? 0) > pages)
  oursEditor = (document.querySelector('#stage .ProseMirror') as HTMLElement & { editor: Tiptap }).editor

  const bare = document.createElement('div')
  bare.style.cssText = 'flex: 1; height: 100%; overflow: auto'
  stage().appendChild(bare)
  bareEditor = new Editor({ element: bare, extensions: richTextExtensions(FEATURES), content: doc as object })
  await painted()
}

/** One keystroke at the end of the text, to the frame that shows it. */
async function keystroke(side: 'ours' | 'bare') {
  const editor = (side === 'ours' ? oursEditor : bareEditor) as unknown as Tiptap
  editor.commands.focus('end')
  await painted()
  const t0 = performance.now()
  editor.commands.insertContent('a')
  await painted()
  return performance.now() - t0
}

;(window as unknown as { bench: unknown }).bench = { setUp, keystroke }
