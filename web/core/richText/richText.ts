// The rich-text base every editor of the page is built on: one set of
// extensions chosen by feature flags, links only to web and mail addresses,
// outside HTML taken only through the editor's schema, and a two-way binding
// of an HTML string that never echoes a value back to where it came from.
import { onBeforeUnmount, watch, type Ref } from 'vue'
import { useEditor, type Editor } from '@tiptap/vue-3'
import type { AnyExtension } from '@tiptap/core'
import StarterKit from '@tiptap/starter-kit'
import { Placeholder } from '@tiptap/extensions'
import TextAlign from '@tiptap/extension-text-align'
import { TaskItem, TaskList } from '@tiptap/extension-list'
import Highlight from '@tiptap/extension-highlight'

export type HeadingLevel = 1 | 2 | 3 | 4 | 5 | 6

export interface RichTextFeatures {
  /** Heading levels offered; none when empty. */
  headings?: HeadingLevel[]
  /** Text alignment of headings and paragraphs. */
  alignment?: boolean
  code?: boolean
  codeBlock?: boolean
  quote?: boolean
  lists?: boolean
  /** Task lists with nested task items. */
  tasks?: boolean
  highlight?: boolean
  /** Horizontal rules; on unless a preset turns them off. */
  rules?: boolean
  /** "off": no links; "edit": links that do not open on click; "open": links open on click. */
  link?: 'off' | 'edit' | 'open'
  /** The placeholder shown while the text is empty, read each time it is drawn. */
  placeholder?: () => string
}

const LINK_PROTOCOLS = ['http:', 'https:', 'mailto:']

/** Only absolute web and mail addresses may become links. */
export function isAllowedLink(href: unknown): boolean {
  if (typeof href !== 'string' || href.trim() === '') return false
  try {
    return LINK_PROTOCOLS.includes(new URL(href.trim()).protocol)
  } catch {
    return false
  }
}

export function richTextExtensions(features: RichTextFeatures): AnyExtension[] {
  const headings = features.headings ?? []
  const link = features.link ?? 'off'
  const extensions: AnyExtension[] = [
    StarterKit.configure({
      heading: headings.length ? { levels: headings } : false,
      code: features.code ? {} : false,
      codeBlock: features.codeBlock ? {} : false,
      blockquote: features.quote ? {} : false,
      bulletList: features.lists ? {} : false,
      orderedList: features.lists ? {} : false,
      listItem: features.lists ? {} : false,
      listKeymap: features.lists ? {} : false,
      horizontalRule: features.rules === false ? false : {},
      link:
        link === 'off'
          ? false
          : {
              openOnClick: link === 'open',
              autolink: true,
              defaultProtocol: 'https',
              isAllowedUri: (url) => isAllowedLink(url),
              HTMLAttributes: { target: '_blank', rel: 'noopener noreferrer', class: null },
            },
    }),
  ]
  if (features.placeholder) {
    const text = features.placeholder
    extensions.push(Placeholder.configure({ placeholder: () => text() }))
  }
  if (features.alignment) extensions.push(TextAlign.configure({ types: headings.length ? ['heading', 'paragraph'] : ['paragraph'] }))
  if (features.tasks) extensions.push(TaskList, TaskItem.configure({ nested: true }))
  if (features.highlight) extensions.push(Highlight)
  return extensions
}

/** The text of outside HTML, read from a parsed document that is never put into the page. */
export function htmlToText(html: unknown): string {
  if (typeof html !== 'string' || html === '') return ''
  const doc = new DOMParser().parseFromString(html, 'text/html')
  for (const br of Array.from(doc.querySelectorAll('br'))) br.replaceWith('\n')
  for (const block of Array.from(doc.querySelectorAll('p, div, li, h1, h2, h3, h4, h5, h6'))) block.append('\n')
  return (doc.body.textContent ?? '').replace(/\n{3,}/g, '\n\n').trim()
}

export interface RichTextBinding {
  /** The HTML the parent holds. */
  value: () => string
  /** Told the editor's HTML after each change the user makes. */
  onChange: (html: string) => void
  editable: () => boolean
  features: RichTextFeatures
  onFocus?: () => void
  onBlur?: () => void
  /** Attributes of the writing area (its class, style). */
  attributes?: () => Record<string, string>
}

/**
 * An editor bound to an HTML string. A value from outside that differs from
 * the editor's own HTML replaces the content without an update; the user's
 * changes are reported as they happen. The editor is destroyed with its owner.
 */
export function useRichText(binding: RichTextBinding): Ref<Editor | undefined> {
  let applying = false
  const editor = useEditor({
    extensions: richTextExtensions(binding.features),
    content: binding.value() || '',
    editable: binding.editable(),
    editorProps: { attributes: binding.attributes?.() ?? {} },
    onUpdate: ({ editor: ed }) => {
      if (!applying) binding.onChange(ed.getHTML())
    },
    onFocus: () => binding.onFocus?.(),
    onBlur: () => binding.onBlur?.(),
  })

  watch(binding.value, (next) => {
    const ed = editor.value
    if (!ed) return
    const html = next || ''
    if (html === ed.getHTML() || (html === '' && ed.isEmpty)) return
    applying = true
    try {
      ed.commands.setContent(html, { emitUpdate: false })
    } finally {
      applying = false
    }
  })

  watch(binding.editable, (editable) => editor.value?.setEditable(editable, false))

  if (binding.attributes) {
    watch(binding.attributes, (attributes) => editor.value?.setOptions({ editorProps: { attributes } }), { deep: true })
  }

  onBeforeUnmount(() => editor.value?.destroy())
  return editor
}
