import { describe, expect, it } from 'vitest'
import { cleanForSpeech, createSentenceSplitter, isVoiceNoise } from './speech'

describe('sentence splitter', () => {
  const run = (fragments: string[]) => {
    const split = createSentenceSplitter()
    let text = ''
    const spoken: string[][] = []
    for (const f of fragments) {
      text += f
      spoken.push(split.feed(text).map((s) => s.trim()))
    }
    return { spoken, rest: split.rest(text).trim() }
  }

  it.each([
    { name: 'two sentences and a fragment', fragments: ['One. Two. Thr', 'ee.'], spoken: [['One.', 'Two.'], []], rest: 'Three.' },
    {
      name: 'marks, closing quotes and brackets stay with their sentence',
      fragments: ['He said "Go!" (Really?!) ', 'Yes'],
      spoken: [['He said "Go!"', '(Really?!)'], []],
      rest: 'Yes',
    },
    {
      name: 'a sentence closes when its mark is followed by anything',
      fragments: ['Wait.', 'Now. '],
      spoken: [[], ['Wait.', 'Now.']],
      rest: '',
    },
    { name: 'a mark at the very end waits, it may go on', fragments: ['Really?', '!', ' Ok'], spoken: [[], [], ['Really?!']], rest: 'Ok' },
    { name: 'text with no mark waits for the end', fragments: ['just ', 'words'], spoken: [[], []], rest: 'just words' },
  ])('$name', ({ fragments, spoken, rest }) => {
    expect(run(fragments)).toEqual({ spoken, rest })
  })

  it('starts over when the text became shorter, and after the rest was taken', () => {
    const split = createSentenceSplitter()
    expect(split.feed('First one. Second')).toEqual(['First one. '])
    expect(split.feed('New. ')).toEqual(['New. '])
    expect(split.rest('New. ')).toBe('')
    expect(split.feed('Again. x')).toEqual(['Again. '])
  })
})

describe('speech clean-up', () => {
  const respellings = { Vask: 'Vahsk', Wrenvo: 'Renvoh' }
  it.each([
    ['fenced code becomes a blank', 'Run\n```js\nrm -rf /\n```\nthen stop', 'Run then stop'],
    ['inline code marks go, the code stays', 'Use `npm ci` now', 'Use npm ci now'],
    ['images go, links keep their text', 'See ![chart](https://x.test/c.png) and [the report](https://x.test/r)', 'See and the report'],
    ['emphasis, headings and list marks go', '## Plan\n- **bold** and *it* and ___three___\n> quoted', 'Plan bold and it and three quoted'],
    ['snake_case words keep their underscores', 'the user_id field', 'the user_id field'],
    ['brand words, whole words in any case', 'VASK and wrenvo, not Vasks', 'Vahsk and Renvoh, not Vasks'],
    [
      'an e-mail address read as words',
      'Write to ada_l-x@mail.example.com.',
      'Write to ada underscore l dash x at mail dot example dot com.',
    ],
    [
      'a web address read as host and path',
      'Open https://www.docs.test/get-started/first_steps now',
      'Open docs dot test slash get started slash first steps now',
    ],
  ])('%s', (_, text, spoken) => {
    expect(cleanForSpeech(text, { respellings })).toBe(spoken)
  })

  it('says the preferred name as pronounced only when both are set', () => {
    expect(cleanForSpeech('Thanks, siobhan! Siobhanna too.', { preferredName: 'Siobhan', pronunciation: 'Shiv-awn' })).toBe(
      'Thanks, Shiv-awn! Siobhanna too.',
    )
    expect(cleanForSpeech('Thanks, Siobhan', { preferredName: 'Siobhan', pronunciation: ' ' })).toBe('Thanks, Siobhan')
  })
})

describe('noise filter', () => {
  it.each([
    ['', false, true],
    ['...', false, true],
    [' Um ', false, true],
    ['the', false, true],
    ['hmm.', true, true],
    ['um', true, true],
    ['so so', true, true],
    ['Stop.', true, false],
    ['hold on', true, false],
    ['Slow down!', true, false],
    ['find Ada', true, true],
    ['find Ada', false, false],
    ['find Ada now', true, false],
  ])('"%s" while the agent speaks: %s is noise: %s', (text, speaking, noise) => {
    expect(isVoiceNoise(text, speaking)).toBe(noise)
  })
})
