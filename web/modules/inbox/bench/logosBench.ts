// A page of mail from new sender domains, counting how often its list is
// drawn again while the logos come in.
import { createApp, defineComponent, h, onUpdated, ref } from 'vue'
import { createPinia } from 'pinia'
import { createAppVuetify } from '@core/theme/vuetifySetup'
import DomainLogo from '@core/avatars/DomainLogo.vue'
import { SENDER_LOGOS_KEY, useSenderLogos } from '@core/avatars/senderLogos'
import { useTenantStore } from '@core/stores/tenant'
import { pageLogos } from '../lib/pageLogos'
import type { MessageSummary } from '../lib/mailList'

const nextPaint = () => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())))

/** A page of `count` messages, each from a domain of its own, drawn until all logos are in. */
export async function logos(count = 50) {
  const stage = document.getElementById('stage')!
  stage.replaceChildren()
  localStorage.removeItem(SENDER_LOGOS_KEY)
  const page: MessageSummary[] = Array.from({ length: count }, (_, i) => ({
    id: `m${i}`,
    subject: `Message ${i}`,
    from: { name: `Sender ${i}`, address: `news@mail.sender-${i}.example` },
  }))
  let redraws = 0
  let done: (ms: number) => void = () => {}
  const settled = new Promise<number>((resolve) => (done = resolve))
  const start = performance.now()
  const List = defineComponent({
    setup() {
      const tenant = useTenantStore()
      tenant.tenant = { id: 'bench' }
      tenant.portalConfig = { domain_logo_url: `${location.origin}/__logos` }
      const shown = pageLogos(useSenderLogos())
      const messages = ref(shown.withCached(page))
      void shown.found(page).then((apply) => {
        if (apply) messages.value = apply(messages.value)
      })
      onUpdated(() => {
        redraws += 1
        if (messages.value.every((m) => m.logo_url)) done(performance.now() - start)
      })
      return () =>
        h(
          'div',
          messages.value.map((m) =>
            h('div', { key: m.id }, [h(DomainLogo, { logoUrl: (m.logo_url as string) ?? null, name: m.from?.name, size: 36 }), m.subject]),
          ),
        )
    },
  })
  const app = createApp(List).use(createPinia()).use(createAppVuetify())
  app.mount(stage)
  const ms = await Promise.race([settled, new Promise<number>((resolve) => setTimeout(() => resolve(-1), 10000))])
  await nextPaint()
  app.unmount()
  return { ms, redraws }
}
