// A Vuetify select in a test: its menu does not open under jsdom, so the
// component is found from its element, its items read and its choice emitted.
import { nextTick } from 'vue'

interface Instance {
  type: { name?: string }
  parent: Instance | null
  props: Record<string, unknown>
  emit: (event: string, value: unknown) => void
}

export interface SelectItem {
  title: string
  value: unknown
}

export function vuetifySelect(testId: string) {
  const component = (): Instance => {
    const element = document.querySelector(`[data-testid="${testId}"]`) as unknown as { __vueParentComponent: Instance } | null
    if (!element) throw new Error(`no select ${testId}`)
    let at: Instance | null = element.__vueParentComponent
    while (at && at.type.name !== 'VSelect') at = at.parent
    if (!at) throw new Error(`${testId} is not in a select`)
    return at
  }
  return {
    items: () => (component().props.items as SelectItem[]) ?? [],
    titles: () => ((component().props.items as SelectItem[]) ?? []).map((i) => i.title),
    value: () => component().props.modelValue,
    async choose(value: unknown) {
      component().emit('update:modelValue', value)
      await nextTick()
      await nextTick()
    },
    async chooseTitle(title: string) {
      const item = ((component().props.items as SelectItem[]) ?? []).find((i) => i.title === title)
      if (!item) throw new Error(`${testId} has no option ${title}`)
      await this.choose(item.value)
    },
  }
}
