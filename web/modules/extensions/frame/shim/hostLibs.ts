// The libraries a bundle may find as page globals, in its own frame's copy:
// the chart library and the rich-text editor kit. Loaded before the shim;
// a bundle's own global of the same name is left alone.
import ApexCharts from 'apexcharts'
import { Editor } from '@tiptap/core'
import StarterKit from '@tiptap/starter-kit'
import Link from '@tiptap/extension-link'
import Underline from '@tiptap/extension-underline'
import { Placeholder } from '@tiptap/extensions'

type Globals = { ApexCharts?: unknown; VaskEditor?: unknown }
;(() => {
  // Only inside an extension frame, never in the page.
  if (self.origin !== 'null' || window.parent === window) return
  const globals = window as unknown as Globals
  try {
    if (!('ApexCharts' in globals)) globals.ApexCharts = ApexCharts
    if (!('VaskEditor' in globals)) globals.VaskEditor = Object.freeze({ Editor, StarterKit, Link, Placeholder, Underline })
  } catch (error) {
    console.warn('[extensionGlobals] failed to expose host libs to extensions:', error)
  }
})()
