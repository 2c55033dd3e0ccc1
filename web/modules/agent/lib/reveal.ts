// The streaming reply is shown word by word at a steady pace rather than in
// the bursts the network delivers: a few words per animation frame, more
// while much is still waiting, and the rendering (Markdown) at most every
// 60 ms.

export const WORDS_PER_FRAME = 2
export const FAST_WORDS_PER_FRAME = 8
export const FAST_WHEN_AHEAD = 200
export const RENDER_EVERY_MS = 60

/** The cursor after `words` more words: a word runs up to the next blank or line break and takes the blanks after it. */
export function advanceWords(text: string, cursor: number, words: number): number {
  let at = cursor
  for (let n = 0; n < words && at < text.length; n += 1) {
    while (at < text.length && !/\s/.test(text[at])) at += 1
    while (at < text.length && /\s/.test(text[at])) at += 1
  }
  return at
}

export const wordsPerFrame = (ahead: number) => (ahead > FAST_WHEN_AHEAD ? FAST_WORDS_PER_FRAME : WORDS_PER_FRAME)

export interface RevealSource {
  text(): string
  streaming(): boolean
  /** The text up to the cursor, to render. */
  show(text: string): void
  frame?: (run: () => void) => number
  cancelFrame?: (id: number) => void
  now?: () => number
}

/** A frame loop over the streamed text; `update` after each change of the text or the stream. */
export function createReveal(source: RevealSource) {
  const frame = source.frame ?? ((run: () => void) => requestAnimationFrame(run))
  const cancel = source.cancelFrame ?? ((id: number) => cancelAnimationFrame(id))
  const now = source.now ?? (() => performance.now())
  let cursor = 0
  let shownText = ''
  let lastRender = -Infinity
  let pending: number | null = null

  function render(text: string, force = false) {
    if (text === shownText) return
    const t = now()
    if (!force && t - lastRender < RENDER_EVERY_MS) return
    lastRender = t
    shownText = text
    source.show(text)
  }

  function tick() {
    pending = null
    const text = source.text()
    if (cursor > text.length) cursor = 0
    if (!source.streaming()) {
      // the stream ended with text still waiting: all of it at once
      cursor = text.length
      render(text, true)
      return
    }
    cursor = advanceWords(text, cursor, wordsPerFrame(text.length - cursor))
    const done = cursor >= text.length
    render(text.slice(0, cursor), done)
    if (!done) pending = frame(tick)
  }

  return {
    update() {
      const text = source.text()
      if (text === '') {
        stop()
        cursor = 0
        render('', true)
        return
      }
      if (pending === null && (cursor < text.length || shownText !== text)) pending = frame(tick)
    },
    /** A new stream starts from the beginning. */
    restart() {
      stop()
      cursor = 0
      shownText = ''
      lastRender = -Infinity
      this.update()
    },
    stop,
    get cursor() {
      return cursor
    },
  }

  function stop() {
    if (pending !== null) cancel(pending)
    pending = null
  }
}
