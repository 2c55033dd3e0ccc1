import { describe, expect, it } from 'vitest'
import { actionError, actionScript, allowedUrl, appendSteer, consumeSteer, extractedText, startAddressOf, toDriverAction } from './steps'

describe('toDriverAction', () => {
  it.each([
    [{ ref: 'e3' }, { kind: 'click', ref: 'e3', text: undefined, value: undefined, scrollX: 0, scrollY: 600 }],
    [
      { action: 'fill', ref: 'e1', value: 'v', text: 't' },
      { kind: 'fill', ref: 'e1', text: 'v', value: 'v', scrollX: 0, scrollY: 600 },
    ],
    [
      { action: 'type', ref: 'e1', value: null, text: 't' },
      { kind: 'type', ref: 'e1', text: 't', value: null, scrollX: 0, scrollY: 600 },
    ],
    [
      { action: 'scroll', direction: 'up' },
      { kind: 'scroll', ref: undefined, text: undefined, value: undefined, scrollX: 0, scrollY: -600 },
    ],
    [
      { action: 'scroll', direction: 'down' },
      { kind: 'scroll', ref: undefined, text: undefined, value: undefined, scrollX: 0, scrollY: 600 },
    ],
    [{ action: '' }, { kind: 'click', ref: undefined, text: undefined, value: undefined, scrollX: 0, scrollY: 600 }],
  ])('%j', (args, want) => expect(toDriverAction(args)).toEqual(want))

  it('takes no args as a click', () => expect(toDriverAction(undefined).kind).toBe('click'))
})

describe('actionScript', () => {
  it.each([
    ['e1', true],
    ['e999999', true],
    ['e1234567', false],
    ['e1"]', false],
    ['E1', false],
    ['e', false],
    [' e1', false],
    [12, false],
  ])('ref %j accepted: %s', (ref, ok) => {
    const script = actionScript(toDriverAction({ ref }))
    expect(script !== null).toBe(ok)
  })

  it('is the call with the action as JSON text and nothing spliced in', () => {
    const action = toDriverAction({ action: 'fill', ref: 'e2', value: '"); alert(1); ("' })
    expect(actionScript(action)).toBe('window.__vask_action(' + JSON.stringify(action) + ')')
  })

  it('allows no ref for scroll and Enter', () => expect(actionScript(toDriverAction({ action: 'press_enter' }))).not.toBeNull())
})

describe('allowedUrl', () => {
  it.each([
    ['about:blank', 'about:blank'],
    ['https://shop.test/sale', 'https://shop.test/sale'],
    ['http://127.0.0.1:18081/p/1', 'http://127.0.0.1:18081/p/1'],
    ['HTTPS://Shop.Test', 'https://shop.test/'],
    ['file:///etc/passwd', null],
    ['javascript:alert(1)', null],
    ['data:text/html,x', null],
    ['vask-app://app/', null],
    ['about:srcdoc', null],
    ['/relative', null],
    ['', null],
    [null, null],
    [42, null],
  ])('%j → %j', (url, want) => expect(allowedUrl(url)).toBe(want))
})

describe('startAddressOf', () => {
  it.each([
    ['Buy shoes at shop.test/sale please', 'https://shop.test/sale'],
    ['open http://127.0.0.1.nip.io/x now', 'http://127.0.0.1.nip.io/x'],
    ['Check HTTPS://Example.COM/A?b=1 and more', 'https://example.com/A?b=1'],
    ['go to www.example.co.uk', 'https://www.example.co.uk/'],
    ['find the cheapest flight', 'about:blank'],
    ['version 1.2 of it', 'about:blank'],
    ['', 'about:blank'],
  ])('%j → %j', (task, want) => expect(startAddressOf(task)).toBe(want))
})

describe('steer text', () => {
  it.each([
    ['sent alone goes', 'a', 'a', ''],
    ['added meanwhile stays, sent part goes', 'a\nb', 'a', 'b'],
    ['a longer line that starts like the sent one stays whole', 'ab', 'a', 'ab'],
    ['nothing sent changes nothing', 'a', '', 'a'],
    ['changed meanwhile: kept whole', 'x\na', 'a', 'x\na'],
  ])('%s', (_name, current, sent, want) => expect(consumeSteer(current, sent)).toBe(want))

  it.each([
    ['', '  check returns ', 'check returns'],
    ['a', 'b', 'a\nb'],
    ['a', '   ', 'a'],
  ])('appending %j + %j', (current, line, want) => expect(appendSteer(current, line)).toBe(want))
})

describe('results the loop reads', () => {
  it.each([
    [{ ok: true }, null],
    [{ ok: false, error: 'ref not found' }, 'ref not found'],
    [{ ok: false }, 'action failed'],
    [{ error: 'boom' }, 'boom'],
    [{ ok: true, error: 'ignored' }, null],
    [null, 'action result missing'],
    ['', 'action result missing'],
    ['odd text', 'action failed'],
  ])('action result %j → %j', (result, want) => expect(actionError(result)).toBe(want))

  it.each([
    [{ title: 'T', url: 'https://a.test/', text: 'hello' }, '# T\n(https://a.test/)\nhello'],
    [{ title: 'T', url: 'https://a.test/', text: '' }, '(no readable text on the page)'],
    [null, '(no readable text on the page)'],
  ])('extract %j', (read, want) => expect(extractedText(read)).toBe(want))
})
