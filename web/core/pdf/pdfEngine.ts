// pdf.js, loaded on first use, with its worker served from the page's own
// assets (packed into the program, never fetched from elsewhere).
import type * as PdfJs from 'pdfjs-dist'
import workerSrc from 'pdfjs-dist/build/pdf.worker.min.mjs?url'

let engine: Promise<typeof PdfJs> | null = null

export function pdfEngine(): Promise<typeof PdfJs> {
  engine ??= import('pdfjs-dist').then((pdfjs) => {
    pdfjs.GlobalWorkerOptions.workerSrc = workerSrc
    return pdfjs
  })
  return engine
}

/** Opens a PDF from its bytes; the bytes are copied, as the worker takes what it is given. */
export async function openPdf(data: ArrayBuffer | Uint8Array) {
  const pdfjs = await pdfEngine()
  const bytes = data instanceof Uint8Array ? data.slice() : new Uint8Array(data.slice(0))
  return pdfjs.getDocument({ data: bytes, isEvalSupported: false }).promise
}
