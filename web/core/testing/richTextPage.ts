// The rich-text field alone in a page, for the browser tests: the app's
// Vuetify and texts, and a parent that keeps the bound value. What the field
// emitted is listed, the value can be set from outside, and the field can be
// switched off.
import 'vuetify/styles'
import '../theme/iconFonts'
import { createApp, defineComponent, h, ref } from 'vue'
import { createPinia } from 'pinia'
import { createAppVuetify } from '../theme/vuetifySetup'
import { i18n } from '../i18n'
import RichTextEditor from '../richText/RichTextEditor.vue'

const Host = defineComponent({
  setup() {
    const value = ref('<p>Hello <a href="https://example.com/a">there</a></p>')
    const disabled = ref(false)
    const updates = ref<string[]>([])
    const outside = ref('')
    return () =>
      h('div', { style: 'padding: 16px; max-width: 720px' }, [
        h(RichTextEditor, {
          modelValue: value.value,
          disabled: disabled.value,
          placeholder: 'Write here',
          'onUpdate:modelValue': (html: string) => {
            updates.value.push(html)
            value.value = html
          },
        }),
        h('textarea', {
          'data-testid': 'outside',
          value: outside.value,
          onInput: (e: Event) => (outside.value = (e.target as HTMLTextAreaElement).value),
        }),
        h('button', { 'data-testid': 'set', onClick: () => (value.value = outside.value) }, 'Set'),
        h('label', [
          h('input', {
            type: 'checkbox',
            'data-testid': 'disabled',
            checked: disabled.value,
            onChange: () => (disabled.value = !disabled.value),
          }),
          'Disabled',
        ]),
        h('pre', { 'data-testid': 'value' }, value.value),
        h('pre', { 'data-testid': 'updates' }, JSON.stringify(updates.value)),
      ])
  },
})

createApp(Host).use(createPinia()).use(createAppVuetify()).use(i18n).mount('#app')
