// The staff frame's own keyboard shortcuts, heard on the window in the capture
// phase. A key the frame acts on goes no further, so a page-wide shortcut on
// the same key does not also fire.

export interface FrameKeyActions {
  isFullscreen: () => boolean
  leaveFullscreen: () => void
  toggleRailSearch: () => void
  closeActiveTab: () => void
  nextLayout: () => void
}

export function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null
  if (!el || typeof el.tagName !== 'string') return false
  const tag = el.tagName.toLowerCase()
  return tag === 'input' || tag === 'textarea' || tag === 'select' || el.isContentEditable === true
}

export function frameKeyHandler(actions: FrameKeyActions): (event: KeyboardEvent) => void {
  return (event) => {
    const command = event.ctrlKey || event.metaKey
    let handled = true
    if (event.key === 'Escape' && actions.isFullscreen()) actions.leaveFullscreen()
    else if (command && event.shiftKey && !event.altKey && event.code === 'KeyA') actions.toggleRailSearch()
    else if (event.altKey && !command && event.code === 'KeyW') actions.closeActiveTab()
    else if (command && event.shiftKey && event.code === 'Period' && !isTyping(event.target)) actions.nextLayout()
    else handled = false
    if (!handled) return
    event.preventDefault()
    event.stopPropagation()
  }
}
