// First paint of a 200-field form: the renderer against 200 plain labelled
// text inputs of the same component library, each mounted as its own app
// into the same page, one after the other.
/* eslint-disable vue/one-component-per-file */
import { createApp, h, type App } from 'vue'
import { VTextField } from 'vuetify/components'
import { createPinia, setActivePinia } from 'pinia'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import FormRenderer from '../components/FormRenderer.vue'
import type { FormField } from '../lib/fields'

const TYPES = ['text_field', 'textarea', 'number', 'select', 'checkbox', 'radio_group', 'switch', 'checkbox_group']
const OPTIONS = [1, 2, 3].map((n) => ({ value: `o${n}`, label: `Option ${n}` }))

function fields(count: number): FormField[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `f${i}`,
    type: TYPES[i % TYPES.length]!,
    label: `Field ${i + 1}`,
    required: i % 3 === 0,
    width: i % 2 ? 'half' : 'full',
    options: OPTIONS,
    validation: i % 4 === 0 ? { min_length: 2, max_length: 40 } : {},
  }))
}

const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())))
const stage = () => document.getElementById('stage')!
let app: App | null = null

function clear() {
  app?.unmount()
  app = null
  stage().replaceChildren()
}

async function renderer(count: number): Promise<number> {
  clear()
  const host = document.createElement('div')
  stage().appendChild(host)
  const pinia = createPinia()
  setActivePinia(pinia)
  const list = fields(count)
  const t0 = performance.now()
  app = createApp({ render: () => h(FormRenderer, { fields: list, hideSubmit: false }) })
    .use(pinia)
    .use(createAppVuetify())
    .use(i18n)
  app.mount(host)
  await painted()
  return performance.now() - t0
}

async function plain(count: number): Promise<number> {
  clear()
  const host = document.createElement('div')
  stage().appendChild(host)
  const t0 = performance.now()
  app = createApp({
    render: () =>
      h(
        'div',
        { style: 'display: flex; flex-wrap: wrap; gap: 12px' },
        Array.from({ length: count }, (_, i) =>
          h('div', { style: 'width: 100%' }, [h(VTextField, { label: `Field ${i + 1}`, density: 'comfortable' })]),
        ),
      ),
  })
    .use(createAppVuetify())
    .use(i18n)
  app.mount(host)
  await painted()
  return performance.now() - t0
}

;(window as unknown as { bench: unknown }).bench = { renderer, plain }
