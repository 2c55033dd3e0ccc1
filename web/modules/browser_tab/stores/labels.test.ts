import { describe, expect, it } from 'vitest'
import { balanceText, budgetOf, chatOf, chipLabel, costText, dockTask, stepLabel } from './labels'

const TEXTS: Record<string, string> = {
  'ext_browser_tab.step_user_steer': 'Steered by you',
  'ext_browser_tab.step_working': 'Working…',
}
const translate = { t: (k: string) => TEXTS[k] ?? k, te: (k: string) => k in TEXTS }

describe('cost and budget', () => {
  it.each([
    [{ cost_usd_cents: 612 }, '$6.12', '$6.12 / $5.00 · 100%', 100, true],
    [{ cost_usd_cents: 400 }, '$4.00', '$4.00 / $5.00 · 80%', 80, true],
    [{ cost_usd_cents: 395 }, '$3.95', '$3.95 / $5.00 · 79%', 79, false],
    [{ cost_usd_cents: 0, cost_local: { formatted: '£0.00' } }, '£0.00', '$0.00 / $5.00 · 0%', 0, false],
    [{ cost_local: { formatted: '' } }, '$0.00', '$0.00 / $5.00 · 0%', 0, false],
  ])('%j', (session, cost, text, percent, high) => {
    expect(costText(session)).toBe(cost)
    expect(budgetOf(session)).toEqual({ text, percent, high })
  })

  it.each([
    [{ currency_symbol: '£', balance_local: 12.5 }, '£12.50'],
    [{ currency_symbol: '', balance_local: 3 }, '$3.00'],
    [null, '—'],
    [{ currency_symbol: '£', balance_local: null }, '—'],
  ])('balance %j', (balance, want) => expect(balanceText(balance)).toBe(want))
})

describe('labels', () => {
  it.each([
    [{ code: 'user_steer', label: 'x' }, 'Steered by you'],
    [{ code: 'something_new', label: 'x' }, 'Working…'],
    [{ code: null, label: 'Opened the page' }, 'Opened the page'],
    [{}, ''],
  ])('step %j', (step, want) => expect(stepLabel(step, translate)).toBe(want))

  it.each([
    [{ title: 'Basket', url: 'https://www.shop.test/basket' }, 'Basket'],
    [{ title: '', url: 'https://www.shop.test/basket' }, 'shop.test'],
    [{ title: '', url: 'about:blank' }, 'about:blank'],
    [{ title: '', url: 'not an address' }, 'not an address'],
    [{ title: '', url: '' }, '—'],
  ])('chip %j', (tab, want) => expect(chipLabel(tab)).toBe(want))

  it.each([
    ['short', 'short'],
    ['exactly twenty-eight chars..', 'exactly twenty-eight chars..'],
    ['a task longer than twenty-eight characters', 'a task longer than twenty-ei…'],
  ])('dock %j', (task, want) => expect(dockTask(task)).toBe(want))

  it('builds the chat from steers, messages and blocks, the last 30', () => {
    const steps = [
      { code: 'user_steer', detail: 'check returns' },
      { code: 'working', detail: 'ignored' },
      { code: 'agent_say', detail: 'Found it' },
      { kind: 'blocked', detail: '', code: 'user_steer_x' },
      { code: 'needs_human', detail: 'Sign in' },
    ]
    expect(chatOf(steps, translate)).toEqual([
      { from: 'user', text: 'check returns' },
      { from: 'agent', text: 'Found it' },
      { from: 'agent', text: 'Working…' },
      { from: 'agent', text: 'Sign in' },
    ])
    expect(
      chatOf(
        Array.from({ length: 40 }, (_, i) => ({ code: 'agent_say', detail: String(i) })),
        translate,
      ).map((m) => m.text)[0],
    ).toBe('10')
  })
})
