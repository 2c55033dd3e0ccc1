import { describe, expect, it, vi } from 'vitest'
import { safeColor, textOn } from './colors'
import { webLink } from './host/webLink'
import { isFontAwesomeIcon, toIconClass } from './icons'
import { frameKeyHandler } from './frameKeys'
import { errorReport } from './host/errorReport'
import { BAR_SWATCHES, TEXT_SWATCHES, pickedHex, previewTextOn } from './branding/colorRules'

describe('server colours', () => {
  it.each([
    ['#1f3a5f', '#1F3A5F'],
    ['#FFF', '#FFFFFF'],
    ['#12345', null],
    ['red', null],
    ['#000000; background: url(x)', null],
    [null, null],
  ])('%j is applied as %j', (value, applied) => {
    expect(safeColor(value)).toBe(applied)
  })

  it.each([
    ['#FFFFFF', '#000000'],
    ['#FFD700', '#000000'],
    ['#F59E0B', '#FFFFFF'],
    ['#1f3a5f', '#FFFFFF'],
    ['#7C3AED', '#FFFFFF'],
  ])('text on %s is %s', (background, text) => {
    expect(textOn(background)).toBe(text)
  })
})

describe('links from server data', () => {
  it.each([
    ['https://acme.test/offer', 'https://acme.test/offer'],
    ['http://acme.test/', 'http://acme.test/'],
    ['javascript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['file:///etc/passwd', null],
    ['vask://connect?token=x', null],
    ['/relative', null],
    [42, null],
  ])('%j links to %j', (value, link) => {
    expect(webLink(value)).toBe(link)
  })
})

describe('icon names', () => {
  it.each([
    ['fa-user', true],
    ['fa:fa-solid fa-user', true],
    ['fa-solid fa-user', true],
    ['fab fa-github', true],
    ['mdi-lock', false],
    ['', false],
  ])('%j is Font Awesome: %s', (name, fa) => {
    expect(isFontAwesomeIcon(name)).toBe(fa)
  })

  it.each([
    ['fa:fa-solid fa-user', 'fa-solid fa-user'],
    ['mdi-lock', 'mdi mdi-lock'],
    ['custom-icon', 'custom-icon'],
    ['', ''],
  ])('%j has the class %j', (name, cls) => {
    expect(toIconClass(name)).toBe(cls)
  })
})

describe('frame keys', () => {
  const press = (init: KeyboardEventInit, target?: HTMLElement, fullscreen = false) => {
    const actions = {
      isFullscreen: () => fullscreen,
      leaveFullscreen: vi.fn(),
      toggleRailSearch: vi.fn(),
      closeActiveTab: vi.fn(),
      nextLayout: vi.fn(),
    }
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
    const stop = vi.spyOn(event, 'stopPropagation')
    if (target) Object.defineProperty(event, 'target', { value: target })
    frameKeyHandler(actions)(event)
    const fired = Object.entries(actions).filter(([k, f]) => k !== 'isFullscreen' && (f as ReturnType<typeof vi.fn>).mock.calls.length > 0)
    return { fired: fired.map(([k]) => k), stopped: stop.mock.calls.length > 0 }
  }

  it.each([
    [{ key: 'Escape' }, true, ['leaveFullscreen']],
    [{ key: 'Escape' }, false, []],
    [{ key: 'A', code: 'KeyA', ctrlKey: true, shiftKey: true }, false, ['toggleRailSearch']],
    [{ key: 'w', code: 'KeyW', altKey: true }, false, ['closeActiveTab']],
    [{ key: 'w', code: 'KeyW', altKey: true, ctrlKey: true }, false, []],
    [{ key: '>', code: 'Period', ctrlKey: true, shiftKey: true }, false, ['nextLayout']],
    [{ key: '>', code: 'Period', metaKey: true, shiftKey: true }, false, ['nextLayout']],
    [{ key: 'F', code: 'KeyF', ctrlKey: true, shiftKey: true }, false, []],
  ])('%j (full screen %s) does %j and stops only what it handles', (init, fullscreen, fired) => {
    const result = press(init, undefined, fullscreen)
    expect(result.fired).toEqual(fired)
    expect(result.stopped).toBe(fired.length > 0)
  })

  it('the layout key does nothing while typing in a field', () => {
    const input = document.createElement('input')
    expect(press({ key: '>', code: 'Period', ctrlKey: true, shiftKey: true }, input).fired).toEqual([])
  })
})

describe('error reports', () => {
  it('names the error, the place, the time and the page, and adds the stack', () => {
    const error = new Error('boom')
    error.stack = 'Error: boom\n    at Panel'
    const report = errorReport(error, 'render function', new Date('2026-03-05T10:00:00Z'), 'vask-app://app/')
    expect(report).toBe(
      'Error: boom\nWhere: render function\nTime: 2026-03-05T10:00:00.000Z\nURL: vask-app://app/\n\nStack:\nError: boom\n    at Panel',
    )
    expect(errorReport('plain', 'setup', new Date(0), 'x')).toBe('Error: plain\nWhere: setup\nTime: 1970-01-01T00:00:00.000Z\nURL: x')
  })
})

describe('branding picker colours', () => {
  it.each([
    ['#12ab34', '#12ab34'],
    ['#12AB34FF', '#12AB34'],
    ['#12ab3', null],
    ['12ab34', null],
    ['#zzzzzz', null],
    [null, null],
  ])('a picked %j is stored as %j', (value, stored) => {
    expect(pickedHex(value)).toBe(stored)
  })

  it.each([
    ['#FFFFFF', '#000000'],
    ['#F59E0B', '#000000'],
    ['#475569', '#FFFFFF'],
    ['#0066CC', '#FFFFFF'],
  ])('the preview writes on %s in %s', (bar, text) => {
    expect(previewTextOn(bar)).toBe(text)
  })

  it('offers every swatch in rows of five', () => {
    for (const rows of [BAR_SWATCHES, TEXT_SWATCHES]) {
      expect(rows.flat()).toHaveLength(20)
      expect(rows.every((row) => row.length === 5)).toBe(true)
    }
  })
})
