import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mountView } from '../testing/mountView'
import type { Editor } from '@tiptap/vue-3'
import RichTextEditor from './RichTextEditor.vue'
import { htmlToText, isAllowedLink } from './richText'

describe('rich-text links and outside HTML', () => {
  it.each([
    ['https://example.com/a?b=1', true],
    ['http://example.com', true],
    ['mailto:ada@acme.test', true],
    ['  https://example.com  ', true],
    ['javascript:alert(1)', false],
    ['JavaScript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['vask://oauth-complete', false],
    ['/relative/path', false],
    ['ftp://example.com', false],
    ['', false],
    [null, false],
  ])('%j may become a link: %s', (href, allowed) => {
    expect(isAllowedLink(href)).toBe(allowed)
  })

  it.each([
    ['<p>Line one<br>Line two</p><p>Next</p>', 'Line one\nLine two\nNext'],
    ['<b>Bold</b> &amp; <i>more</i>', 'Bold & more'],
    ['<img src=x onerror="window.__hit=1"><p>Safe</p>', 'Safe'],
    ['', ''],
    [undefined, ''],
  ])('the text of %j is %j', async (html, text) => {
    expect(htmlToText(html)).toBe(text)
    await nextTick()
    expect((window as { __hit?: number }).__hit).toBeUndefined()
  })
})

async function mountEditor(initial: string, disabled = false) {
  const value = ref(initial)
  const off = ref(disabled)
  const updates: string[] = []
  const field = ref<{ editor?: Editor } | null>(null)
  const Host = defineComponent({
    setup: () => () =>
      h(RichTextEditor, {
        ref: field,
        modelValue: value.value,
        disabled: off.value,
        'onUpdate:modelValue': (html: string) => {
          updates.push(html)
          value.value = html
        },
      }),
  })
  const view = await mountView(Host)
  const prose = () => view.root.querySelector<HTMLElement>('.ProseMirror')!
  await vi.waitFor(() => expect(prose()).not.toBeNull())
  return { view, value, off, updates, prose, editor: () => field.value!.editor! }
}

describe('RichTextEditor', () => {
  it('takes outside HTML through its schema, and a value from outside is never echoed back', async () => {
    const { view, value, updates, prose } = await mountEditor(
      '<p>Hello <a href="javascript:alert(1)">x</a><script>window.__ran=1</script></p>',
    )
    expect(prose().innerHTML).not.toContain('javascript:')
    expect(prose().querySelector('script')).toBeNull()
    value.value = '<p>Changed <strong>outside</strong></p>'
    await nextTick()
    expect(prose().innerHTML).toContain('<strong>outside</strong>')
    value.value = '<p>Changed <strong>outside</strong></p>'
    value.value = ''
    await nextTick()
    expect(prose().textContent).toBe('')
    expect(updates).toEqual([])
    view.unmount()
  })

  it('disabled: the writing area is read-only and every toolbar button is off', async () => {
    const { view, off, prose } = await mountEditor('<p>Fixed</p>', true)
    expect(prose().getAttribute('contenteditable')).toBe('false')
    const buttons = [...view.root.querySelectorAll<HTMLButtonElement>('[data-testid="rich-text-toolbar"] button')]
    expect(buttons.length).toBe(10)
    expect(buttons.every((b) => b.disabled)).toBe(true)
    off.value = false
    await nextTick()
    expect(prose().getAttribute('contenteditable')).toBe('true')
    view.unmount()
  })

  it('the link button removes the link at the caret without a dialog; elsewhere it asks and sets only web or mail addresses', async () => {
    const { view, updates, prose, editor } = await mountEditor('<p><a href="https://acme.test/a">site</a> and more</p>')
    editor().commands.setTextSelection(3)
    view.find('rich-text-link')!.click()
    await nextTick()
    expect(prose().querySelector('a')).toBeNull()
    expect(view.find('rich-text-link-dialog')).toBeNull()
    expect(updates.at(-1)).toBe('<p>site and more</p>')

    editor().commands.setTextSelection({ from: 1, to: 5 })
    for (const [address, href] of [
      ['javascript:alert(1)', null],
      ['  https://acme.test/b ', 'https://acme.test/b'],
    ] as const) {
      view.find('rich-text-link')!.click()
      await vi.waitFor(() => expect(view.find('rich-text-link-address')).not.toBeNull())
      const input = view.find('rich-text-link-address')!.querySelector('input')!
      input.value = address
      input.dispatchEvent(new Event('input'))
      await nextTick()
      view.find('rich-text-link-confirm')!.click()
      await nextTick()
      expect(prose().querySelector('a')?.getAttribute('href') ?? null).toBe(href)
      editor().commands.setTextSelection({ from: 1, to: 5 })
      if (href) expect(prose().querySelector('a')?.getAttribute('rel')).toBe('noopener noreferrer')
    }
    view.unmount()
  })
})
