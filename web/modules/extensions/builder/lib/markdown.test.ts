import { describe, expect, it } from 'vitest'
import { renderMarkdown, withoutCostLine } from './markdown'

const dom = (html: string) => {
  const box = document.createElement('div')
  box.innerHTML = html
  return box
}

describe('the plan renderer', () => {
  it('shows markup from the plan as text, never as elements or attributes', () => {
    const box = dom(renderMarkdown('<script>window.ran = 1</script>\n<img src=x onerror="window.ran = 1">\n# <b>Title</b>'))
    expect(box.querySelectorAll('script, img, b')).toHaveLength(0)
    expect([...box.querySelectorAll('*')].some((el) => el.hasAttribute('onerror'))).toBe(false)
    expect(box.textContent).toContain('<script>window.ran = 1</script>')
    expect(box.textContent).toContain('<img src=x onerror="window.ran = 1">')
  })

  it('keeps tables, code, lists and the three heading levels', () => {
    const box = dom(
      renderMarkdown(
        [
          '# One',
          '## Two',
          '### Three',
          '#### Four',
          '| A | B |',
          '| --- | :-: |',
          '| 1 | **2** |',
          '```',
          '<x> *not italic*',
          '```',
          '- a',
          '* b',
          '1. c',
          'Text with `code`, *it* and **bold**.',
        ].join('\n'),
      ),
    )
    expect([...box.querySelectorAll('h3, h4, h5')].map((h) => h.textContent)).toEqual(['One', 'Two', 'Three'])
    expect(box.querySelector('p')?.textContent).toBe('#### Four')
    expect([...box.querySelectorAll('th')].map((c) => c.textContent)).toEqual(['A', 'B'])
    expect([...box.querySelectorAll('tbody td')].map((c) => c.innerHTML)).toEqual(['1', '<strong>2</strong>'])
    expect(box.querySelector('pre code')?.textContent).toBe('<x> *not italic*')
    expect([...box.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['a', 'b', 'c'])
    const last = box.querySelectorAll('p')[1]!
    expect(last.querySelector('code')?.textContent).toBe('code')
    expect(last.querySelector('em')?.textContent).toBe('it')
    expect(last.querySelector('strong')?.textContent).toBe('bold')
  })

  it('drops only the cost line from a plan', () => {
    expect(withoutCostLine('Plan\nTotal Estimated Build Cost: **$12.00**\nThe Total Estimated Build Cost: **$1**')).toBe(
      'Plan\nThe Total Estimated Build Cost: **$1**',
    )
  })
})
