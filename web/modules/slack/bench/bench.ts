// A channel of many messages drawn by the channel's message list: once with
// Slack markup in every message (marks, mentions, links, shortcodes, quotes,
// code), once with the same words as plain text, in one page.
import { createApp, h, nextTick, shallowRef } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { i18n } from '@core/i18n'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import SlackMessageList from '../components/SlackMessageList.vue'
import { slackPlainText } from '../lib/slackMarkup'
import type { SlackMessage } from '../lib/slackMessages'

const MEMBERS = [
  ['U0ADA', 'Ada'],
  ['U0GRACE', 'Grace'],
  ['U0CARL', 'carl'],
] as const

const MARKUP = [
  'Thanks <@U0GRACE>! *Bold* plan and _italic_ note, ~old~ idea with `code` :tada:',
  'See <https://acme.test/plan|the plan> in <#C0DESIGN> :+1: and :made_up:',
  '&gt; quoted line\nanswer with *emphasis* &amp; a <https://acme.test> link',
  '```\nconst x = a < b\n```\nthen _done_ :rocket:',
]

function messages(count: number, markup: boolean): SlackMessage[] {
  const start = Math.floor(Date.now() / 1000) - count * 90
  return Array.from({ length: count }, (_, i) => {
    const [id, name] = MEMBERS[i % 7 === 0 ? 1 : i % 3]!
    const text = MARKUP[i % MARKUP.length]!
    return {
      ts: `${start + i * 90}.${String(i).padStart(6, '0')}`,
      user_id: id,
      user_name: name,
      text: markup ? text : slackPlainText(text).replace(/[*_~`]/g, ''),
    }
  })
}

const pinia = createPinia()
setActivePinia(pinia)
const shown = shallowRef<SlackMessage[] | null>(null)
createApp({
  render: () =>
    shown.value
      ? h(SlackMessageList, { messages: shown.value, connectionId: 'sc-1', key: shown.value.length + String(shown.value[0]?.text) })
      : null,
})
  .use(pinia)
  .use(createAppVuetify())
  .use(i18n)
  .mount(document.getElementById('stage')!)

const nextPaint = () => new Promise<number>((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()))))

async function run(count: number, markup: boolean): Promise<number> {
  shown.value = null
  await nextTick()
  await nextPaint()
  const list = messages(count, markup)
  const start = performance.now()
  shown.value = list
  await nextTick()
  const drawn = document.querySelectorAll('[data-testid="slack-message"]').length
  if (drawn !== count) throw new Error(`drew ${drawn} of ${count} messages`)
  return (await nextPaint()) - start
}

Object.assign(window, { bench: { markup: (n: number) => run(n, true), plain: (n: number) => run(n, false) } })
