import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import type { Editor } from '@tiptap/vue-3'
import { mountView } from '@core/testing/mountView'
import { usePromptDialog } from '@frame/dialogs/usePromptDialog'
import ComposeEditor from './ComposeEditor.vue'

async function mountEditor(initial: string, disabled = false) {
  const value = ref(initial)
  const off = ref(disabled)
  const updates: string[] = []
  const field = ref<{ editor?: Editor } | null>(null)
  const Host = defineComponent({
    setup: () => () =>
      h(ComposeEditor, {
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

/** Answers the next app-wide prompt with the text. */
async function answerPrompt(text: string) {
  const prompt = usePromptDialog()
  await vi.waitFor(() => expect(prompt.visible.value).toBe(true))
  prompt.value.value = text
  prompt.accept()
  await nextTick()
}

describe('the compose editor', () => {
  it('has no headings, code blocks or rules, and a quoted reply from outside is not echoed', async () => {
    const { view, value, updates, prose } = await mountEditor('<h2>Title</h2><pre><code>x()</code></pre><hr><p>Body</p>')
    expect(prose().querySelector('h2, pre, hr')).toBeNull()
    expect(prose().textContent).toContain('Title')
    value.value = '<p>On Monday, Lin wrote:</p>'
    await nextTick()
    expect(prose().textContent).toBe('On Monday, Lin wrote:')
    expect(updates).toEqual([])
    view.unmount()
  })

  it('disabled: read-only with every button off', async () => {
    const { view, off, prose } = await mountEditor('<p>Sent</p>', true)
    expect(prose().getAttribute('contenteditable')).toBe('false')
    const buttons = [...view.root.querySelectorAll<HTMLButtonElement>('[data-testid^="compose-editor-"]')]
    expect(buttons.length).toBeGreaterThan(0)
    expect(buttons.every((b) => b.disabled)).toBe(true)
    off.value = false
    await nextTick()
    expect(prose().getAttribute('contenteditable')).toBe('true')
    view.unmount()
  })

  it('the link button removes a link at the caret, and through the prompt sets only web and mail addresses', async () => {
    const { view, updates, prose, editor } = await mountEditor('<p><a href="https://acme.test/a">site</a> and more</p>')
    editor().commands.setTextSelection(3)
    view.find('compose-editor-link')!.click()
    await nextTick()
    expect(prose().querySelector('a')).toBeNull()
    expect(updates.at(-1)).toBe('<p>site and more</p>')

    for (const [address, href, refused] of [
      ['javascript:alert(1)', null, true],
      ['mailto:ada@acme.test', 'mailto:ada@acme.test', false],
    ] as const) {
      editor().commands.setTextSelection({ from: 1, to: 5 })
      view.find('compose-editor-link')!.click()
      await answerPrompt(address)
      await vi.waitFor(() => expect(prose().querySelector('a')?.getAttribute('href') ?? null).toBe(href))
      expect(view.find('compose-link-refused') !== null).toBe(refused)
    }
    expect(prose().querySelector('a')?.getAttribute('rel')).toBe('noopener noreferrer')
    view.unmount()
  })

  it.each([
    ['bold', 'strong'],
    ['italic', 'em'],
    ['underline', 'u'],
    ['strike', 's'],
    ['bullet', 'ul'],
    ['ordered', 'ol'],
  ])('the %s button formats the selection and shows it active', async (key, tag) => {
    const { view, updates, editor } = await mountEditor('<p>Word</p>')
    editor().commands.setTextSelection({ from: 1, to: 5 })
    const button = view.find(`compose-editor-${key}`)!
    button.click()
    await nextTick()
    expect(updates.at(-1)).toContain(`<${tag}>`)
    expect(button.classList.contains('v-btn--active')).toBe(true)
    view.unmount()
  })
})
