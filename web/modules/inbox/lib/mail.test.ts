/**
 * The sanitiser needs a faithful DOM.
 * @vitest-environment jsdom
 */
import { describe, expect, it } from 'vitest'
import { appendUnique, dayGroups, folderIcon, folderName, hasNextPage, newestFirst, pagingLabel, preview, shortDate } from './mailList'
import {
  attachmentSize,
  cleanBody,
  forwardBody,
  forwardSubject,
  isHtmlMessage,
  quotedBody,
  replyAllRecipients,
  replySubject,
  summaryRequest,
  type MailMessage,
} from './mailMessage'
import { inertMailHtml, mailFrameDocument } from './mailFrame'
import { addressList, attachmentIcon, draftAttachmentSize, fullBody, isStoredDraftId, stripSignature, toRecipients } from './composeBody'
import { suggestionsFrom } from './recipients'
import { platformProvider } from './inboxSettings'

describe('the inbox list', () => {
  it.each([
    [1, 50, { nextPageToken: 'c' }, '1–50', true],
    [2, 50, { per_page: 50, total: 120 }, '51–100 of 120', true],
    [3, 20, { per_page: 50, total: 120 }, '101–120 of 120', false],
    [2, 50, {}, '51–100', true],
    [2, 7, { nextPageToken: null }, '51–57', false],
    [1, 0, null, '', false],
  ])('page %i with %i messages and %o reads %s', (page, count, pagination, label, next) => {
    expect(pagingLabel(page, count, pagination)).toBe(label)
    expect(hasNextPage(pagination, page, count)).toBe(next)
  })

  it('groups by calendar day in the workspace time zone, with undated mail apart', () => {
    const now = Date.parse('2026-12-16T08:30:00Z')
    const messages = [
      { id: 'a', receivedDateTime: '2026-12-16T05:00:00Z' },
      // 23:30 in UTC is already the next day in Tokyo
      { id: 'b', receivedDateTime: '2026-12-15T23:30:00Z' },
      { id: 'c', receivedDateTime: '2026-12-14T12:00:00Z' },
      { id: 'd', receivedDateTime: '2025-03-02T12:00:00Z' },
      { id: 'e', receivedDateTime: 'not a date' },
    ]
    const groups = (timezone: string) =>
      dayGroups(messages, { timezone, locale: 'en-GB', now }).map((g) => [g.key, g.label, g.messages.map((m) => m.id).join('')])
    expect(groups('Asia/Tokyo')).toEqual([
      ['today', null, 'ab'],
      ['2026-12-14', '14 Dec', 'c'],
      ['2025-03-02', '2 Mar 25', 'd'],
      ['none', null, 'e'],
    ])
    expect(groups('America/New_York').slice(0, 2)).toEqual([
      ['today', null, 'a'],
      ['yesterday', null, 'b'],
    ])
    expect(shortDate('2026-12-16T05:00:00Z', { timezone: 'UTC', locale: 'en-GB', now })).toBe('05:00')
    expect(shortDate('2025-03-02T12:00:00Z', { timezone: 'UTC', locale: 'en-GB', now })).toBe('2 Mar 25')
  })

  it('orders, previews, names folders and appends later pages without repeats', () => {
    expect(
      newestFirst([{ id: '1', receivedDateTime: '2026-01-01' }, { id: '2', receivedDateTime: '2026-02-01' }, { id: '3' }]).map((m) => m.id),
    ).toEqual(['2', '1', '3'])
    expect(preview('x'.repeat(81))).toBe(`${'x'.repeat(80)}...`)
    expect(preview('x'.repeat(80))).toBe('x'.repeat(80))
    expect([folderIcon({ type: 'sentitems' }), folderIcon({ name: 'Spam' }), folderIcon({ type: 'bounces', name: 'Bounces' })]).toEqual([
      'mdi-send',
      'mdi-alert-octagon-outline',
      'mdi-folder-outline',
    ])
    expect(folderName('SENT ITEMS')).toBe('Sent items')
    expect(appendUnique([{ id: 1 }, { id: 2 }], [{ id: '2' }, { id: 3 }, { id: 3 }]).map((m) => m.id)).toEqual([1, 2, 3])
  })
})

const message = (over: Partial<MailMessage> = {}): MailMessage => ({
  id: 'm',
  subject: 'Hello',
  from: { name: 'Lin <Boss>', address: 'lin@globex.test' },
  to: [{ address: 'hello@acme.test', name: 'Hello' }, 'noor@acme.test'],
  cc: [{ emailAddress: { address: 'LIN@globex.test' } }, { address: 'sam@acme.test' }, 'Sam@acme.test'],
  body: '<p>Hi</p>',
  bodyType: 'html',
  ...over,
})

describe('answering a message', () => {
  it.each([
    ['RE: Quote', 'RE: Quote', 'FW: RE: Quote'],
    ['Quote', 'Re: Quote', 'FW: Quote'],
    ['Fwd: Slots', 'Re: Fwd: Slots', 'Fwd: Slots'],
    ['fw: x', 'Re: fw: x', 'fw: x'],
    ['Re:no blank', 'Re: Re:no blank', 'FW: Re:no blank'],
  ])('%s is answered as %s and forwarded as %s', (subject, reply, forward) => {
    expect([replySubject(subject), forwardSubject(subject)]).toEqual([reply, forward])
  })

  it.each([
    [{ from: { name: 'Lin', address: 'lin@globex.test' }, subject: 'Slots' }, 'From: Lin <lin@globex.test>\nSubject: Slots'],
    [{ from: { address: 'lin@globex.test' } }, 'From: lin@globex.test\nSubject: (No Subject)'],
    [{}, 'From: Unknown\nSubject: (No Subject)'],
  ])('the agent is asked to summarise %j as one from %j', (fields, header) => {
    const text = summaryRequest({ id: 'm', ...fields, body: '<p>Hello\n  <b>there</b></p><p>' + 'x'.repeat(4000) + '</p>' } as MailMessage)
    const [intro, , head, subject, , body] = text.split('\n')
    expect([intro, `${head}\n${subject}`]).toEqual(['Summarise this email:', header])
    expect(body.startsWith('Hello there xxx')).toBe(true)
    expect(body.length).toBe(3000)
  })

  it('replies to all without the inbox itself and without repeats in either row', () => {
    expect(replyAllRecipients(message(), 'HELLO@acme.test')).toEqual({ to: ['lin@globex.test', 'noor@acme.test'], cc: ['sam@acme.test'] })
    expect(replyAllRecipients(message({ to: undefined, toRecipients: [{ emailAddress: { address: 'x@y.test' } }], cc: [] }), null)).toEqual(
      {
        to: ['lin@globex.test', 'x@y.test'],
        cc: [],
      },
    )
  })

  it('escapes every text of the mail in quotes and forwards, and sanitises the body', () => {
    const hostile = message({
      subject: '<img src=x onerror=alert(1)>',
      body: '<style>p{}</style><p onclick="x()">Hi</p><script>x()</script>',
    })
    const quoted = quotedBody(hostile, '1 Dec <2026>')
    expect(quoted).toContain('On 1 Dec &lt;2026&gt;, Lin &lt;Boss&gt; &lt;lin@globex.test&gt; wrote:')
    expect(quoted).not.toMatch(/<script|onclick|<style|<Boss>/)
    const forwarded = forwardBody(hostile, 'today')
    expect(forwarded).toContain('<p>Subject: &lt;img src=x onerror=alert(1)&gt;</p>')
    expect(forwarded).toContain('<p>Hi</p>')
    expect(cleanBody(message({ bodyType: 'text', body: 'one <b>\n\ntwo' }))).toBe('<p>one &lt;b&gt;</p><p>&nbsp;</p><p>two</p>')
  })

  it.each([
    [{ bodyType: 'text', body: '<p>x</p>' }, false],
    [{ bodyType: undefined, body: 'a <b>bold</b> word' }, true],
    [{ bodyType: undefined, body: 'a < b and c > d' }, false],
  ])('%o is HTML: %s', (over, html) => {
    expect(isHtmlMessage(over)).toBe(html)
  })

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1_572_864, '1.5 MB'],
  ])('%i bytes read %s', (bytes, text) => expect(attachmentSize(bytes)).toBe(text))
})

describe('the mail frame', () => {
  const hostile =
    '<style>@import url("https://img.test/a.css"); body{background:url(https://img.test/b.gif)}</style>' +
    '<script>x()</script><p onclick="x()">Hi <a href="javascript:x()">j</a> <a href="https://ok.test/">ok</a></p>' +
    '<img src="https://img.test/c.gif" srcset="https://img.test/d.gif 2x"><picture><source srcset="https://img.test/e.gif"></picture>' +
    '<table background="https://img.test/f.gif"><tr><td style="background-image:url(\'https://img.test/g.gif\')">c</td></tr></table>' +
    '<video poster="https://img.test/h.gif"></video><svg><image href="https://img.test/i.gif"></image></svg>' +
    '<img src="data:image/png;base64,AAAA"><form><input></form><iframe srcdoc="x"></iframe><meta http-equiv="refresh" content="0">'

  it('leaves nothing that runs, and nothing remote while images are blocked', () => {
    const { html, blockedAny } = inertMailHtml(hostile)
    expect(blockedAny).toBe(true)
    expect(html).not.toMatch(/<script|onclick|javascript:|<form|<input|<iframe|<meta|@import/i)
    expect(html).not.toMatch(/(?<!data-blocked-(?:src|srcset|background|poster|href)=")https:\/\/img\.test/)
    expect(html).toContain('<a href="https://ok.test/" target="_blank" rel="noopener noreferrer">ok</a>')
    expect(html).toContain('data-blocked-src="https://img.test/c.gif"')
    expect(html).toContain('src="data:image/png;base64,AAAA"')
  })

  it('keeps the sources once images are shown, and the frame policy follows', () => {
    const { html, blockedAny } = inertMailHtml(hostile, { showImages: true })
    expect([blockedAny, html.includes('src="https://img.test/c.gif"')]).toEqual([false, true])
    expect(html).not.toMatch(/<script|onclick/)
    expect(mailFrameDocument('', { showImages: false })).toContain('img-src data:;')
    expect(mailFrameDocument('', { showImages: true })).toContain('img-src data: https: http:')
  })
})

describe('the compose body', () => {
  it('appends a sanitised signature once, and a reopened draft takes it off', () => {
    const signature = { signature_html: '<p>Ada</p><img src=x onerror="x()">', agent_signoff_text: '' }
    const saved = fullBody('<p>Text</p>', signature)
    expect(saved).not.toContain('onerror')
    expect(saved.match(/data-vask-signature/g)).toHaveLength(1)
    expect(stripSignature(saved)).toBe('<p>Text</p>')
    expect(fullBody(stripSignature(saved), signature)).toBe(saved)
    expect(stripSignature('<p>Text</p><p>--</p><p>Ada</p>')).toBe('<p>Text</p><p>--</p><p>Ada</p>')
    // a marked block that is not the last is the user's own text by now
    expect(stripSignature(`${saved}<p>after</p>`)).toBe(`${saved}<p>after</p>`)
  })

  it('escapes the sign-off and keeps its line breaks', () => {
    expect(fullBody('', { agent_signoff_text: 'Kind regards,\nThe <Acme> team', signature_html: '<p>ignored</p>' })).toBe(
      '<div data-vask-signature=""><p></p><p>Kind regards,<br>The &lt;Acme&gt; team</p></div>',
    )
    expect(fullBody('<p>x</p>', null)).toBe('<p>x</p>')
  })

  it('normalises addresses and de-duplicates recipients without case', () => {
    expect(addressList(' a@x.test ')).toEqual(['a@x.test'])
    expect(addressList([{ address: 'b@x.test', name: 'B' }, '', 'c@x.test'])).toEqual(['b@x.test', 'c@x.test'])
    expect(toRecipients(['a@x.test', 'A@X.test ', 'b@x.test'], { 'b@x.test': 'Bee' })).toEqual([
      { address: 'a@x.test', name: '' },
      { address: 'b@x.test', name: 'Bee' },
    ])
  })

  it.each([
    ['dr-7', false, true],
    ['new', false, false],
    ['compose-reply-1', false, false],
    ['dr-7', true, false],
    ['', false, false],
  ])('%s with prefill %s is a stored draft: %s', (id, prefill, stored) => expect(isStoredDraftId(id, prefill)).toBe(stored))
})

describe('compose attachments', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_572_864, '1.5 MB'],
    ['junk', '0 B'],
  ])('%j bytes read %s', (bytes, shown) => {
    expect(draftAttachmentSize(bytes)).toBe(shown)
  })

  it.each([
    ['image/png', 'mdi-file-image-outline'],
    ['application/pdf', 'mdi-file-pdf-box'],
    ['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'mdi-file-excel-outline'],
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', 'mdi-file-word-outline'],
    ['application/zip', 'mdi-folder-zip-outline'],
    ['text/plain', 'mdi-file-outline'],
    [undefined, 'mdi-file-outline'],
  ])('%s shows %s', (type, icon) => {
    expect(attachmentIcon(type)).toBe(icon)
  })
})

describe('recipient suggestions', () => {
  it('puts contacts with an address first, then users, then groups, each address once', () => {
    const found = suggestionsFrom(
      [{ display_name: 'Lin Wei', email: 'lin@globex.test' }, { display_name: 'No Mail' }],
      [
        { name: 'Lin (user)', email: 'LIN@globex.test' },
        { name: 'Ada Staff', email: 'ada@acme.test' },
      ],
      [{ name: 'Buyers', email: 'ignored@x.test', data: { email: 'buyers@globex.test' } }],
    )
    expect(found).toEqual([
      { email: 'lin@globex.test', name: 'Lin Wei', kind: 'contact' },
      { email: 'ada@acme.test', name: 'Ada Staff', kind: 'user' },
      { email: 'buyers@globex.test', name: 'Buyers', kind: 'group' },
    ])
  })
})

describe('the platform inbox provider', () => {
  it.each([
    [{ name: 'Trades', mail_domain: 'mail.trades.test' }, 'Trades'],
    [{ name: 'Trades' }, null],
    [{ name: '  ', mail_domain: 'mail.trades.test' }, null],
    [{ mail_domain: 'mail.trades.test' }, null],
    [undefined, null],
  ])('a sector branding of %j names %j', (sector, named) => {
    expect(platformProvider(sector)).toBe(named)
  })
})
