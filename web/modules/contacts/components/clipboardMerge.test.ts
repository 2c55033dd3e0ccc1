/**
 * The sanitiser needs a faithful DOM; happy-dom's drops a leading heading.
 * @vitest-environment jsdom
 */
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, reactive, type Component } from 'vue'
import { FakeHost } from '@core/testing/fakeHost'

vi.mock('@core/page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { mountView, until } = await import('@core/testing/mountView')
const { default: ClipboardMergeDialog } = await import('./ClipboardMergeDialog.vue')

const merged = {
  company: 'Acme',
  registration: '007',
  employees: '7',
  listed: 'true',
  address: { street: 'High St', town: 'Leeds' },
}

async function mountDialog(extra: Record<string, unknown> = {}) {
  const props = reactive<Record<string, unknown>>({
    modelValue: true,
    entityName: 'Northwind',
    entityType: 'group_account',
    mergedData: merged,
    mergedKeyContacts: [
      { name: 'Ann', role: 'CFO' },
      { name: 'Bo', email: 'bo@x.test' },
    ],
    currentKeyContacts: [{ name: 'Cy' }],
    clipboardText: 'Acme Ltd, High St, Leeds',
    ...extra,
  })
  const events: Array<[string, unknown]> = []
  const Host = defineComponent({
    setup: () => () =>
      h(ClipboardMergeDialog as Component, {
        ...props,
        onConfirm: (payload: unknown) => events.push(['confirm', payload]),
        onCancel: () => events.push(['cancel', null]),
        onRetry: () => events.push(['retry', null]),
        'onUpdate:modelValue': (open: boolean) => {
          events.push(['update:modelValue', open])
          props.modelValue = open
        },
      }),
  })
  const view = await mountView(Host)
  await until(() => view.find('clipboard-merge'), 'the dialog')
  await until(() => view.text('clipboard-confirm') === 'Paste Contents', 'the area texts')
  const click = async (testId: string) => {
    view.find(testId)!.click()
    await nextTick()
  }
  const node = (path: string) => document.querySelector<HTMLElement>(`[data-testid="clipboard-node"][data-path="${path}"]`)
  const tick = async (path: string) => {
    node(path)!.querySelector<HTMLInputElement>('input[type="checkbox"]')!.click()
    await nextTick()
  }
  const edit = async (path: string, text: string) => {
    const input = node(path)!.querySelector<HTMLInputElement>('[data-testid="clipboard-leaf"] input')!
    input.value = text
    input.dispatchEvent(new Event('input'))
    await nextTick()
  }
  return { props, events, view, click, node, tick, edit }
}

describe('the clipboard merge dialog', () => {
  afterEach(() => document.body.replaceChildren())

  it('opens on a preview of the record with the current and merged key contacts, the pasted text folded away', async () => {
    const { view, events, click } = await mountDialog()
    expect(view.find('clipboard-merge')!.textContent).toContain('Add to Northwind')
    const preview = view.find('clipboard-preview')!
    expect(preview.querySelector('h1')?.textContent).toBe('Untitled Group Account')
    expect([...preview.querySelectorAll('tbody tr td:first-child')].map((td) => td.textContent)).toEqual([
      'Cy',
      'Ann',
      'Bo',
      'Street',
      'Town',
    ])
    expect([...preview.querySelectorAll('h2')].map((h) => h.textContent)).toEqual([
      'Key Contacts',
      'Company',
      'Registration',
      'Employees',
      'Listed',
      'Address',
    ])
    expect(view.find('clipboard-source')).toBeNull()
    await click('clipboard-source-toggle')
    expect(view.text('clipboard-source')).toBe('Acme Ltd, High St, Leeds')
    await click('clipboard-confirm')
    expect(events).toEqual([['confirm', null]])
  })

  it('in edit mode confirms only ticked values, read back as text, number or boolean, and only the ticked key contacts', async () => {
    const { view, events, click, node, tick, edit } = await mountDialog()
    await click('clipboard-mode')
    expect(view.find('clipboard-tree')).not.toBeNull()
    await tick('address')
    expect(node('address.street')).toBeNull()
    await edit('company', 'Acme Group')
    const [, bo] = document.querySelectorAll<HTMLElement>('[data-testid="clipboard-key-contact"]')
    expect(bo.textContent).toContain('Bo — bo@x.test')
    bo.querySelector('input')!.click()
    await nextTick()
    await click('clipboard-confirm')
    expect(events).toEqual([
      [
        'confirm',
        { data: { company: 'Acme Group', registration: '007', employees: 7, listed: true }, keyContacts: [{ name: 'Ann', role: 'CFO' }] },
      ],
    ])
  })

  it('confirms no key contacts as null, and starts again in preview mode when opened anew', async () => {
    const { props, events, click } = await mountDialog({ mergedKeyContacts: [] })
    await click('clipboard-mode')
    await click('clipboard-confirm')
    expect(events.at(-1)).toEqual(['confirm', { data: expect.objectContaining({ company: 'Acme' }), keyContacts: null }])
    props.modelValue = false
    await nextTick()
    props.modelValue = true
    await until(() => document.querySelector('[data-testid="clipboard-preview"]'), 'the preview again')
  })

  it('while parsing shows the wait and cannot confirm; a parse error offers a retry; closing cancels', async () => {
    const { props, view, events, click } = await mountDialog({ parsing: true })
    expect(view.text('clipboard-parsing')).toBe('Analyzing clipboard content…')
    expect((view.find('clipboard-confirm') as HTMLButtonElement).disabled).toBe(true)
    props.parsing = false
    props.parseError = 'Failed to parse clipboard content. Please try again.'
    await nextTick()
    expect(view.text('clipboard-error')).toContain('Failed to parse clipboard content.')
    expect((view.find('clipboard-confirm') as HTMLButtonElement).disabled).toBe(true)
    await click('clipboard-retry')
    await click('clipboard-cancel')
    expect(events).toEqual([
      ['retry', null],
      ['cancel', null],
      ['update:modelValue', false],
    ])
  })
})
