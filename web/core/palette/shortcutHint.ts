// Key hints as this platform writes them: Ctrl where a Mac shows Command.
export function shortcutHint(key: string, { shift = false } = {}): string {
  return `Ctrl+${shift ? 'Shift+' : ''}${key}`
}
