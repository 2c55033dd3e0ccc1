import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mountView, until, type MountedView } from '@core/testing/mountView'
import type { Config } from '../flowDocument'
import { useListenersLang } from '../lang'
import NodeSettingsPanel from './NodeSettingsPanel.vue'

let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

type Change = { nodeId: string; label: string; config: Config }

// The panel in a host that keeps the node as the editor does: every update replaces its config.
async function open(type: string, config: Config, entityType?: string) {
  await useListenersLang()
  const node = ref({ id: `${type}_101`, type, data: { label: '', config } })
  const changes: Change[] = []
  const Host = defineComponent({
    setup: () => () =>
      h(NodeSettingsPanel, {
        node: node.value,
        entityType,
        onUpdate: (c: Change) => {
          changes.push(c)
          node.value = { ...node.value, data: { label: c.label, config: c.config } }
        },
      }),
  })
  view = await mountView(Host)
  await until(() => view!.find('node-panel'), 'the panel')
  return { changes, last: () => changes.at(-1)!.config }
}
const click = async (el: Element | null | undefined) => {
  ;(el as HTMLElement).click()
  await nextTick()
  await nextTick()
}
const chip = (testId: string, text: string) =>
  [...view!.find(testId)!.querySelectorAll('.v-chip')].find((c) => c.textContent?.trim() === text)

describe('the node panel', () => {
  it('fills a browser session’s defaults when chosen, and its tool chips write the list', async () => {
    const { last } = await open('action', { action_type: 'tool', tool_name: 'createContact' })
    await click(view!.find('panel-action-browser_session'))
    expect(last()).toMatchObject({
      action_type: 'browser_session',
      session_tools: ['web_search', 'web_read', 'create_document'],
      poll_seconds: 15,
      max_wait_seconds: 900,
    })
    await click(chip('panel-session-tools', 'Send email'))
    expect(last().session_tools).toEqual(['web_search', 'web_read', 'create_document', 'send_email'])
    await click(chip('panel-session-tools', 'Web search'))
    expect(last().session_tools).toEqual(['web_read', 'create_document', 'send_email'])
  })

  it('takes a recipient from the placeholder menu, naming the record after the trigger’s entity', async () => {
    const { last } = await open('notify', { channel: 'email', recipient: '' }, 'deal')
    await click(view!.find('panel-recipient-vars'))
    await until(() => view!.find('panel-recipient-vars-list'), 'the menu')
    const list = view!.find('panel-recipient-vars-list')!
    expect([...list.querySelectorAll('.v-list-subheader')].map((e) => e.textContent?.trim())).toEqual([
      'Trigger Data',
      'Previous Step Output',
    ])
    expect(list.querySelector('[data-value="{{trigger_data.email}}"]')?.textContent).toContain("deal's email")
    await click(list.querySelector('[data-value="{{trigger_data.email}}"]'))
    expect(last().recipient).toBe('{{trigger_data.email}}')
    expect(view!.find('panel-recipient')!.textContent).toContain('An email address, or a variable')
  })
})
