// A 5 MB newsletter shown the way the e-mail tab shows it (its header, then
// the body sanitised, its images held back and drawn in the sandboxed frame)
// against the same bytes as a plain srcdoc frame, in one page. Also a page of
// mail from new sender domains, counting how often its list is drawn again
// while the logos come in.
import { createApp, h } from 'vue'
import { logos } from './logosBench'
import { newsletterHtml } from '../../../../simulator/src/fixtures/mail.mjs'
import SandboxedHtmlFrame from '../components/SandboxedHtmlFrame.vue'

// images point at the bench's own server, which answers them at once
const BODY = newsletterHtml('')
const stage = document.getElementById('stage')!

const nextPaint = () => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())))

/** The frame's document parsed and the next frame painted; images (held back or not) are not waited for. */
function frameLoaded(): Promise<number> {
  return new Promise((resolve) => {
    const check = () => {
      const doc = stage.querySelector('iframe')?.contentDocument
      if (doc && doc.readyState !== 'loading' && doc.body?.childElementCount) void nextPaint().then(resolve)
      else setTimeout(check, 2)
    }
    check()
  })
}

async function ours() {
  stage.replaceChildren()
  const start = performance.now()
  const app = createApp({
    render: () =>
      h('div', [
        h('header', [h('h2', 'The yearly report'), h('div', 'Reports <reports@acme.test>')]),
        h(SandboxedHtmlFrame, { html: BODY }),
      ]),
  })
  app.mount(stage)
  const header = (await nextPaint()) - start
  const body = (await frameLoaded()) - start
  app.unmount()
  return { header, body }
}

async function plain() {
  stage.replaceChildren()
  const start = performance.now()
  const frame = document.createElement('iframe')
  frame.srcdoc = BODY
  stage.append(frame)
  const body = (await frameLoaded()) - start
  frame.remove()
  return { body }
}

Object.assign(window, { bench: { ours, plain, logos, bytes: BODY.length } })
