import { describe, expect, it, vi } from 'vitest'
import { htmlToSlack } from './htmlToSlack'
import { renderSlackMarkup, slackPreview } from './slackMarkup'
import { groupMessages, type SlackMessage } from './slackMessages'
import { flightCard } from './slackFlightCard'
import { fileLook, fileSize, ownAddress } from './slackFiles'
import { useMessageFeed } from './useMessageFeed'
import type { MessagePage } from './slackApi'

describe('HTML to Slack markup', () => {
  it.each([
    ['bold, italic, strike', '<p><strong>bold</strong> <em>it</em> <s>gone</s></p>', '*bold* _it_ ~gone~'],
    ['underline becomes plain text', '<p><u>under</u> line</p>', 'under line'],
    ['inline code', '<p>run <code>npm test</code></p>', 'run `npm test`'],
    ['a code block', '<pre><code>a &lt; b\nc</code></pre>', '```\na < b\nc\n```'],
    ['a quote', '<blockquote><p>one</p><p>two</p></blockquote>', '> one\n> two'],
    ['bullet and numbered lists', '<ul><li><p>a</p></li><li><p>b</p></li></ul><ol><li><p>c</p></li></ol>', '- a\n- b\n- c'],
    ['a link with its label', '<p><a href="https://acme.test/x">site</a></p>', '<https://acme.test/x|site>'],
    ['a link that is its own label', '<p><a href="https://acme.test">https://acme.test</a></p>', '<https://acme.test>'],
    ['paragraphs and breaks', '<p>one<br>two</p><p>three</p>', 'one\ntwo\nthree'],
    ['other tags removed, entities decoded', '<p><span class="x">Tom &amp; Jerry&nbsp;&gt;</span></p>', 'Tom & Jerry >'],
    ['marks keep blanks outside', '<p>a<strong> b </strong>c</p>', 'a *b* c'],
    ['an empty editor', '<p></p>', ''],
  ])('%s', (_name, html, slack) => {
    expect(htmlToSlack(html)).toBe(slack)
  })
})

describe('the markup renderer', () => {
  const names = { members: new Map([['U0ADA', 'Ada']]), channels: { C0GENERAL: 'general' } }
  it.each([
    ['a script element stays text', '<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
    ['Slack entities are decoded, then escaped', 'a &lt;b&gt; &amp; c', 'a &lt;b&gt; &amp; c'],
    ['bold, italic, strike, code', '*b* _i_ ~s~ `c *not*`', '<strong>b</strong> <em>i</em> <del>s</del> <code>c *not*</code>'],
    ['a member mention by loaded name', 'hi <@U0ADA>', 'hi <span class="slack-mention">@Ada</span>'],
    ['an unknown member', '<@U0NOBODY>', '<span class="slack-mention">@user</span>'],
    ['a channel reference', '<#C0GENERAL>', '<span class="slack-mention">#general</span>'],
    [
      'a labelled link',
      '<https://acme.test/a_b|the *site*>',
      '<a href="https://acme.test/a_b" target="_blank" rel="noopener noreferrer">the *site*</a>',
    ],
    ['a bare link', '<https://acme.test>', '<a href="https://acme.test" target="_blank" rel="noopener noreferrer">https://acme.test</a>'],
    ['a script address is no link', '<javascript:alert(1)|click>', 'click'],
    [
      'a quote in the link stays in its attribute',
      '<https://acme.test/?q="x" onmouseover="y|q>',
      '<a href="https://acme.test/?q=&quot;x&quot; onmouseover=&quot;y" target="_blank" rel="noopener noreferrer">q</a>',
    ],
    ['known shortcodes, unknown ones as written', ':tada: :made_up_thing:', '🎉 :made_up_thing:'],
    ['quote lines become one block', '&gt; one\n&gt; two\nafter', '<blockquote>one<br>two</blockquote>after'],
    ['line breaks', 'a\nb', 'a<br>b'],
    ['a code block keeps its lines', '```\nx *y*\n```', '<pre class="slack-code-block">x *y*</pre>'],
    ['words joined by underscores stay', 'snake_case_name', 'snake_case_name'],
  ])('%s', (_name, text, html) => {
    expect(renderSlackMarkup(text, names)).toBe(html)
  })

  it('leaves no element of the message in what it produces', () => {
    const html = renderSlackMarkup('<img src=x onerror=alert(1)> *<b>* `<i>`')
    const doc = new DOMParser().parseFromString(`<div>${html}</div>`, 'text/html')
    expect(Array.from(doc.body.querySelectorAll('*'), (e) => e.tagName)).toEqual(['DIV', 'STRONG', 'CODE'])
  })

  it('previews: links as labels, members as names, blanks collapsed, cut at 140', () => {
    expect(slackPreview('see  <https://x.test|this>\n<@U0ADA>', names)).toBe('see this @Ada')
    const long = slackPreview('x'.repeat(200))
    expect([long.length, long.endsWith('…')]).toEqual([141, true])
  })
})

describe('grouping', () => {
  const at = (user: string, seconds: number, extra: Partial<SlackMessage> = {}): SlackMessage => ({
    ts: `${seconds}.000100`,
    user_id: user,
    text: String(seconds),
    ...extra,
  })
  const noon = new Date(2026, 5, 3, 12).getTime() / 1000

  it.each([
    ['299 s apart share a header', [at('U1', noon), at('U1', noon + 299)], [true, false]],
    ['301 s apart do not', [at('U1', noon), at('U1', noon + 301)], [true, true]],
    ['another member always has one', [at('U1', noon), at('U2', noon + 10)], [true, true]],
    ['newest first comes out oldest first', [at('U1', noon + 20), at('U1', noon)], [true, false]],
    ['a new day starts a header', [at('U1', noon + 11.9 * 3600), at('U1', noon + 12.1 * 3600)], [true, true]],
  ])('%s', (_name, messages, headers) => {
    expect(groupMessages(messages).map((m) => m.header)).toEqual(headers)
  })

  it('shows plain and "me" messages only, with a separator where the day changes', () => {
    const shown = groupMessages([
      at('U1', noon),
      at('U1', noon + 5, { subtype: 'channel_join' }),
      at('U1', noon + 6, { subtype: 'me_message' }),
    ])
    expect(shown.map((m) => [m.message.text, m.day !== null])).toEqual([
      [String(noon), true],
      [String(noon + 6), false],
    ])
  })
})

describe('files and flight cards', () => {
  it.each([
    [{ filetype: 'docx' }, 'Word'],
    [{ name: 'sheet.XLSX' }, 'Excel'],
    [{ filetype: 'tar' }, 'Archive'],
    [{ filetype: 'unknown', mimetype: 'video/x-foo' }, 'Video'],
    [{ mimetype: 'application/x-thing' }, 'File'],
  ])('%o reads as %s', (file, label) => {
    expect(fileLook(file).label).toBe(label)
  })

  it('writes sizes in B, KB and MB with one decimal', () => {
    expect([fileSize(512), fileSize(1536), fileSize(5 * 1024 * 1024 + 100_000)]).toEqual(['512 B', '1.5 KB', '5.1 MB'])
  })

  it('fetches with the sign-in only from the workspace origin', () => {
    const origin = 'https://acme.test:8443'
    expect(ownAddress('https://acme.test:8443/api/slack/sc-1/files/F1', origin)).toBe('https://acme.test:8443/api/slack/sc-1/files/F1')
    expect(ownAddress('/api/slack/sc-1/files/F1', origin)).toBe('https://acme.test:8443/api/slack/sc-1/files/F1')
    expect([ownAddress('https://files.slack.com/F1', origin), ownAddress('//evil.test/x', origin), ownAddress('x', null)]).toEqual([
      null,
      null,
      null,
    ])
  })

  it('recognises a shared flight from its first section', () => {
    const blocks = [
      {
        type: 'section',
        text: { text: '*British Airways*\n`LHR → JFK`\n12 Jun\n£420.00' },
        accessory: { type: 'image', image_url: 'https://acme.test/ba.png' },
      },
    ]
    expect(flightCard(blocks)).toEqual({
      airline: 'British Airways',
      route: 'LHR → JFK',
      details: '12 Jun  ·  £420.00',
      logo: 'https://acme.test/ba.png',
    })
    expect(flightCard([{ type: 'section', text: { text: 'LHR → JFK' } }])).toBeNull()
    expect(flightCard([{ type: 'divider' }])).toBeNull()
  })
})

describe('a message feed', () => {
  const page = (texts: string[], more = false): MessagePage => ({
    messages: texts.map((text, i) => ({ ts: `${1000 + i}.000001`, user_id: 'U1', text })),
    has_more: more,
    next_cursor: more ? '30' : null,
  })

  it('keeps a live message heard while the newest page was on its way', async () => {
    let answer!: (value: MessagePage) => void
    const feed = useMessageFeed(() => new Promise<MessagePage>((resolve) => (answer = resolve)))
    const loading = feed.reload()
    feed.receive({ ts: '2000.000001', user_id: 'U2', text: 'live' })
    answer(page(['old']))
    await loading
    expect(feed.messages.value.map((m) => m.text).sort()).toEqual(['live', 'old'])
  })

  it('pages by cursor while there are more, and a failed load says so', async () => {
    const cursors: (string | null)[] = []
    const feed = useMessageFeed(async (cursor) => {
      cursors.push(cursor)
      return cursor === null ? page(['a'], true) : { ...page([]), messages: [{ ts: '1.000001', text: 'older' }] }
    })
    await feed.reload()
    await feed.loadMore()
    await feed.loadMore()
    expect([cursors, feed.messages.value.length, feed.hasMore.value]).toEqual([[null, '30'], 2, false])

    const failing = useMessageFeed(() => Promise.reject(new Error('down')))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await failing.reload()
    expect([failing.loadFailed.value, failing.loading.value]).toEqual([true, false])
  })
})
