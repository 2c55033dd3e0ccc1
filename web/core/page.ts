// Reloading the whole page is how a session ends or changes workspace: nothing
// of the old session can survive it.
export function reloadPage(): void {
  window.location.reload()
}
