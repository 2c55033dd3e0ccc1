// happy-dom's IntersectionObserver never reports anything, so blocks that
// mount on coming into view would never mount in a component test. This one
// sees every observed element in view at once.
class AllInView {
  constructor(private readonly callback: IntersectionObserverCallback) {}
  observe(target: Element): void {
    const entry = { isIntersecting: true, intersectionRatio: 1, target } as unknown as IntersectionObserverEntry
    this.callback([entry], this as unknown as IntersectionObserver)
  }
  unobserve(): void {}
  disconnect(): void {}
  takeRecords(): IntersectionObserverEntry[] {
    return []
  }
}

export function installAllInView(): void {
  globalThis.IntersectionObserver = AllInView as unknown as typeof IntersectionObserver
  if (typeof window !== 'undefined') window.IntersectionObserver = globalThis.IntersectionObserver
}
