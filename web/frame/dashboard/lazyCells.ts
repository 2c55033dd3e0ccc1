// The dashboard's cells mount their widget once they are in view. The first
// screen's widgets change height as they load (a short loading state, then
// their rows), so a cell that is in view only for that moment would load its
// widget for nothing. While a shown widget is still loading, no further cell
// mounts; once none is, or once the user scrolls, the cells in view mount.
// A cell that is sliding to its new place (the grid's move transition) is
// judged where it stops, once it has.
import { onBeforeUnmount, reactive, type InjectionKey } from 'vue'

/** A widget's shell reports whether it is still loading, by widget id. */
export const WIDGET_LOADING: InjectionKey<(id: string, loading: boolean) => void> = Symbol('widgetLoading')

/** `moveClass`: the class the grid's move transition gives a moving cell. */
export function useLazyCells(moveClass: string) {
  const shown = reactive(new Set<string>())
  // Shown widgets by id: still loading; absent until the widget has reported.
  const loading = new Map<string, boolean>()
  const inView = new Set<string>()
  const ids = new Map<Element, string>()
  const elements = new Map<string, Element>()
  let scrolled = false

  const busy = () => [...shown].some((id) => loading.get(id) !== false)

  // Where the cell is now: the observer's word may be a frame behind a layout
  // that a widget's loaded content has just changed.
  function visibleNow(element: Element): boolean {
    if (element.closest(`.${moveClass}`)) return false
    const cell = element.getBoundingClientRect()
    let top = 0
    let bottom = window.innerHeight
    for (let up = element.parentElement; up; up = up.parentElement) {
      if (!/(auto|scroll)/.test(getComputedStyle(up).overflowY)) continue
      const box = up.getBoundingClientRect()
      top = Math.max(top, box.top)
      bottom = Math.min(bottom, box.bottom)
      break
    }
    return cell.bottom > top && cell.top < bottom
  }

  function reveal(): void {
    if (shown.size > 0 && !scrolled && busy()) return
    for (const id of inView) {
      const element = elements.get(id)
      if (!shown.has(id) && element && visibleNow(element)) shown.add(id)
    }
  }

  const observer =
    typeof IntersectionObserver === 'function'
      ? new IntersectionObserver((entries) => {
          for (const entry of entries) {
            const id = ids.get(entry.target)
            if (!id) continue
            if (entry.isIntersecting) inView.add(id)
            else inView.delete(id)
          }
          reveal()
        })
      : null

  function onScroll(): void {
    scrolled = true
    document.removeEventListener('scroll', onScroll, true)
    reveal()
  }
  const onMoved = () => reveal()
  if (observer) {
    document.addEventListener('scroll', onScroll, { capture: true, passive: true })
    // After the transition's own listener has ended the move.
    document.addEventListener('transitionend', onMoved)
  }

  /** The cell element of widget `id` (a template ref callback). */
  function observe(id: string, element: Element | null): void {
    if (!element) return
    if (!observer) {
      shown.add(id)
      return
    }
    if (ids.get(element) === id) return
    ids.set(element, id)
    elements.set(id, element)
    observer.observe(element)
  }

  // The widget's loaded content is drawn, and the cells it moves are sliding
  // or have been seen where they are, two frames on.
  const afterLayout = (run: () => void) => requestAnimationFrame(() => requestAnimationFrame(run))

  function report(id: string, isLoading: boolean): void {
    loading.set(id, isLoading)
    if (!isLoading) afterLayout(reveal)
  }

  onBeforeUnmount(() => {
    observer?.disconnect()
    document.removeEventListener('scroll', onScroll, true)
    document.removeEventListener('transitionend', onMoved)
  })

  return { shown, observe, report }
}
