// Generated views as the user sees them: what a group shows when nothing in
// it has data, unknown blocks, stat-card trends, bars, chips and table pages.
import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mergeExtensionMessages } from '@core/i18n'
import { mountView, type MountedView } from '@core/testing/mountView'
import enUS from '../../lang/en-US.json'
import GenUIRenderer from './GenUIRenderer.vue'

mergeExtensionMessages(enUS)
let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

const group = (...components: unknown[]) => ({ type: 'component_group', components })
async function render(schema: unknown, data: unknown = {}, extra: Record<string, unknown> = {}) {
  view = await mountView(GenUIRenderer, { schema, data, ...extra })
  return view
}
const all = (selector: string) => [...view!.root.querySelectorAll<HTMLElement>(selector)]
const texts = (selector: string) => all(selector).map((el) => el.textContent!.replace(/\s+/g, ' ').trim())

describe('a view with nothing to show', () => {
  const hidden = group(
    { type: 'chart', series: [{ label: 'a', value: 0 }] },
    { type: 'data_table', data_source: 'rows', columns: [{ key: 'name' }] },
    { type: 'stat_cards', cards: [{ value_source: 'totals', value_path: 'n' }] },
  )
  const data = { rows: { items: [] }, totals: { n: 0 } }

  it.each([
    ['Overdue invoices', 'Nothing found for "Overdue invoices".'],
    [null, 'Nothing to show right now.'],
  ])('with the query %j says %j', async (query, shown) => {
    await render(hidden, data, { query })
    expect(view!.find('genui-view')).toBeNull()
    expect(view!.text('genui-nothing')).toBe(shown)
  })

  it('draws a block of an unknown type as the empty state, beside a text', async () => {
    await render(group({ type: 'map', col: 4 }, { type: 'text_paragraph', text_key: 'intro' }), {}, { lang: { intro: 'Hello' } })
    expect(all('[data-testid="genui-block"]').map((el) => [el.dataset.type, el.dataset.col])).toEqual([
      ['map', '4'],
      ['text_paragraph', '12'],
    ])
    expect(texts('[data-testid="genui-empty"]')).toEqual(['Nothing to show right now.'])
    expect(view!.text('genui-text')).toBe('Hello')
  })
})

describe('stat cards', () => {
  it.each([
    // delta, the direction that is good, what the card shows
    [12.5, undefined, '12.5%', 'good'],
    [-4, undefined, '4%', 'bad'],
    [-4, 'down', '4%', 'good'],
    [3, 'down', '3%', 'bad'],
    [0, undefined, '0%', 'flat'],
  ])('a delta of %s where %s is good reads %s, %s', async (delta, trend, shown, mood) => {
    await render(
      group({
        type: 'stat_cards',
        cards: [
          { value_source: 'rev', value_path: 'sum', format: 'currency', delta_key: 'change', trend_positive: trend, title_key: 'rev' },
        ],
      }),
      { rev: { sum: 1234.5, change: delta } },
      { lang: { rev: 'Revenue' } },
    )
    const card = view!.find('genui-stat-card')!
    expect(card.querySelector('[data-testid="genui-stat-value"]')!.textContent).toBe('1,234.50')
    const trendEl = card.querySelector<HTMLElement>('[data-mood]')!
    expect([trendEl.textContent!.trim(), trendEl.dataset.mood]).toEqual([shown, mood])
    expect(card.textContent).toContain('Revenue')
  })

  it('shows no delta when the source has none, and a dash for a missing value beside one present', async () => {
    await render(
      group({
        type: 'stat_cards',
        cards: [
          { value_source: 'a', value_path: 'n' },
          { value_source: 'b', value_path: 'n' },
        ],
      }),
      { a: { n: 7 }, b: {} },
    )
    expect(texts('[data-testid="genui-stat-value"]')).toEqual(['7', '—'])
    expect(all('[data-mood]')).toEqual([])
  })
})

describe('progress lists and chips', () => {
  it('draws bars against the largest value, with values to two decimals', async () => {
    await render(group({ type: 'progress_list', data_source: 'p', item_config: { title_path: 'who', value_path: 'done' } }), {
      p: {
        items: [
          { who: 'Ada', done: 8 },
          { who: 'Grace', done: 2.004 },
          { who: 'Lin', done: 1.234 },
          { who: 'Nobody', done: 0 },
        ],
      },
    })
    const rows = all('[data-testid="genui-progress"] .justify-space-between').map((row) => [...row.children].map((c) => c.textContent))
    expect(rows).toEqual([
      ['Ada', '8'],
      ['Grace', '2'],
      ['Lin', '1.23'],
      ['Nobody', '0'],
    ])
    expect(all('.genui-bar__fill').map((el) => Number.parseFloat(el.style.width).toFixed(2))).toEqual(['100.00', '25.05', '15.43', '0.00'])
  })

  it('measures small values against at least one', async () => {
    await render(group({ type: 'progress_list', items: [{ label: 'Half', value: 0.5 }] }))
    expect(all('.genui-bar__fill').map((el) => el.style.width)).toEqual(['50%'])
  })

  it('reads a chip as its label and the value in parentheses, or the groups of its data', async () => {
    await render(
      group(
        {
          type: 'chip_group',
          items: [
            { label: 'Paid', value: 3 },
            { label: 'Open', value: '' },
          ],
        },
        { type: 'chip_group', data_source: 'g' },
      ),
      { g: { groups: [{ label: 'Late', count: 2 }] } },
    )
    expect(texts('[data-testid="genui-chips"] .v-chip')).toEqual(['Paid (3)', 'Open', 'Late (2)'])
  })
})

describe('tables', () => {
  const table = group({
    type: 'data_table',
    data_source: 'list',
    columns: [
      { key: 'name', label_key: 'cols.name' },
      { key: 'status', label: 'Status', format: 'chip' },
      { key: 'paid', label: 'Paid', format: 'boolean' },
    ],
  })
  const items = Array.from({ length: 12 }, (_, i) => ({ name: `Row ${i + 1}`, status: i % 2 ? 'open' : 'done', paid: i === 0 }))

  it('shows ten rows a page with headers from the result and formatted cells', async () => {
    await render(table, { list: { items } }, { lang: { cols: { name: 'Customer' } } })
    expect(texts('[data-testid="genui-table"] th')).toEqual(['Customer', 'Status', 'Paid'])
    const rows = () => all('[data-testid="genui-table"] tbody tr')
    expect(rows()).toHaveLength(10)
    expect(texts('[data-testid="genui-table"] tbody tr:first-child td')).toEqual(['Row 1', 'done', '✓'])
    expect(rows()[0].querySelector('.v-chip')?.textContent?.trim()).toBe('done')
    const next = view!.root.querySelector<HTMLButtonElement>('[data-testid="genui-table"] .mdi-chevron-right')!.closest('button')!
    next.click()
    await nextTick()
    expect(rows().map((r) => r.querySelector('td')!.textContent)).toEqual(['Row 11', 'Row 12'])
    expect(next.disabled).toBe(true)
  })
})
