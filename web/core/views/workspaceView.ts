// The signed-in view inside the desktop workspace belongs to the layer above
// core (the frame), which provides it before the page starts.
import type { Component } from 'vue'

type ViewLoader = () => Promise<Component | { default: Component }>

let loader: ViewLoader | null = null

export function provideWorkspaceView(load: ViewLoader): void {
  loader = load
}

export function loadWorkspaceView(): Promise<Component | { default: Component }> {
  if (!loader) return Promise.reject(new Error('No workspace view was provided'))
  return loader()
}
