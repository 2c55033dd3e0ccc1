import { describe, expect, it } from 'vitest'
import { ICON_CHOICES, iconOffer } from './iconChoices'

describe('the icon picker offer', () => {
  it('offers the whole list for an empty search and filters it without case', () => {
    expect(iconOffer('  ').matches).toHaveLength(ICON_CHOICES.length)
    expect(iconOffer('TRUCK').matches).toEqual(['mdi-truck-outline'])
    expect(iconOffer('TRUCK').custom).toBeNull()
  })

  it.each([
    ['mdi-rabbit', 'mdi-rabbit'],
    ['fa-dragon', 'fa-dragon'],
    ['fas fa-dragon', 'fas fa-dragon'],
    ['fas fa-dragon extra', null],
    ['fab github', 'fab github'],
    ['rabbit', null],
    ['mdi-<script>', null],
    ['mdi-rabbit!', null],
  ])('a search %j that matches nothing offers %j anyway', (search, custom) => {
    expect(iconOffer(search).matches).toEqual([])
    expect(iconOffer(search).custom).toBe(custom)
  })
})
