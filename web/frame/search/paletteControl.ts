// Other parts of the frame open the palette through here.
export interface PaletteHandle {
  open(): void
  openFileSearch(): void
  openCommands(): void
  close(): void
  isOpen(): boolean
}

let handle: PaletteHandle | null = null

export function registerPalette(palette: PaletteHandle | null): void {
  handle = palette
}

export function palette(): PaletteHandle | null {
  return handle
}
