// Toolbar buttons every editor on the base offers the same way. Each editor
// adds its own groups around them; the keys stay the editors' test ids.
import type { Ref } from 'vue'
import type { Editor } from '@tiptap/vue-3'
import type { ChainedCommands } from '@tiptap/core'

export interface ToolbarButton {
  key: string
  icon: string
  title: string
  active?: () => boolean
  run: () => void
}

type Translate = (key: string) => string

function button(
  editor: Ref<Editor | undefined>,
  key: string,
  icon: string,
  title: string,
  mark: string,
  toggle: (chain: ChainedCommands) => ChainedCommands,
): ToolbarButton {
  return {
    key,
    icon,
    title,
    active: () => !!editor.value?.isActive(mark),
    run: () => {
      const chain = editor.value?.chain().focus()
      if (chain) toggle(chain).run()
    },
  }
}

/** Bold, italic, underline and strike. */
export function markButtons(editor: Ref<Editor | undefined>, t: Translate): ToolbarButton[] {
  return [
    button(editor, 'bold', 'mdi-format-bold', t('richText.bold'), 'bold', (c) => c.toggleBold()),
    button(editor, 'italic', 'mdi-format-italic', t('richText.italic'), 'italic', (c) => c.toggleItalic()),
    button(editor, 'underline', 'mdi-format-underline', t('richText.underline'), 'underline', (c) => c.toggleUnderline()),
    button(editor, 'strike', 'mdi-format-strikethrough', t('richText.strikethrough'), 'strike', (c) => c.toggleStrike()),
  ]
}

/** Bullet and numbered lists, under the keys the editor already uses. */
export function listButtons(
  editor: Ref<Editor | undefined>,
  t: Translate,
  keys: { bullet: string; ordered: string } = { bullet: 'bullet', ordered: 'ordered' },
): ToolbarButton[] {
  return [
    button(editor, keys.bullet, 'mdi-format-list-bulleted', t('richText.bulletList'), 'bulletList', (c) => c.toggleBulletList()),
    button(editor, keys.ordered, 'mdi-format-list-numbered', t('richText.numberedList'), 'orderedList', (c) => c.toggleOrderedList()),
  ]
}
