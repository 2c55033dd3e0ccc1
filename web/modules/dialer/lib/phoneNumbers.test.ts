import { describe, expect, it } from 'vitest'
import { lineType, mobileLengthLooksWrong, normalisePhone, recentDuration, smsSegments } from './phoneNumbers'

describe('normalising a typed number', () => {
  it.each([
    ['07700900123', 'GB', '+447700900123'],
    ['447700900123', 'GB', '+447700900123'],
    ['0770 090-0123', 'GB', '+447700900123'],
    ['(0770) 090.0123', 'GB', '+447700900123'],
    ['+44 7700 900123', 'GB', '+447700900123'],
    ['+1 (415) 555-0123', 'GB', '+14155550123'],
    ['00447700900123', 'GB', '+447700900123'],
    ['0033612345678', null, '+33612345678'],
    ['7700900123', 'GB', '+447700900123'],
    ['4155550123', 'US', '+14155550123'],
    ['12345', 'GB', null],
    ['123456', 'GB', null],
    ['07700900123', null, null],
    ['07700900123', 'ZZ', null],
    ['', 'GB', null],
  ])('%j in %s is %s', (typed, country, out) => {
    expect(normalisePhone(typed, country)).toBe(out)
  })
})

describe('the mobile length check', () => {
  it.each([
    ['+44770090012', 'GB', true],
    ['+447700900123', 'GB', false],
    ['+4477009001234', 'GB', true],
    ['+44207946000', 'GB', false],
    ['+35383123456', 'IE', true],
    ['+353831234567', 'IE', false],
    ['+35312345678', 'IE', false],
    ['+4915112345678', 'DE', false],
    ['+491511234567', 'DE', false],
    ['+49151123456', 'DE', true],
    ['+6421123', 'NZ', true],
    ['+64211234567', 'NZ', false],
    ['+14155550123', 'US', false],
    ['+447700900123', 'FR', false],
    [null, 'GB', false],
  ])('%s in %s warns: %s', (number, country, warns) => {
    expect(mobileLengthLooksWrong(number, country)).toBe(warns)
  })
})

describe('texts', () => {
  it.each([
    ['', 0],
    ['a', 1],
    ['a'.repeat(160), 1],
    ['a'.repeat(161), 2],
    ['é'.repeat(70), 1],
    ['é' + 'a'.repeat(70), 2],
  ])('a text of %j counts %s segments', (text, segments) => {
    expect(smsSegments(text)).toBe(segments)
  })

  it.each([
    ['+447700900123', 'mobile'],
    ['+442079460000', 'landline'],
    ['+447012345678', 'landline'],
    ['+353831234567', 'mobile'],
    ['+35312345678', 'landline'],
    ['+33612345678', 'mobile'],
    ['+33712345678', 'mobile'],
    ['+33112345678', 'landline'],
    ['+34612345678', 'mobile'],
    ['+4915112345678', 'mobile'],
    ['+49301234567', 'landline'],
    ['+393123456789', 'mobile'],
    ['+31612345678', 'mobile'],
    ['+61412345678', 'mobile'],
    ['+6421123456', 'mobile'],
    ['+351912345678', 'mobile'],
    ['+351212345678', 'landline'],
    ['+14155550123', 'unknown'],
    ['+4477', 'unknown'],
    [null, 'unknown'],
  ])('%s is a %s line', (number, type) => {
    expect(lineType(number)).toBe(type)
  })

  it('recent call durations', () => {
    expect([recentDuration(125), recentDuration(45), recentDuration(0), recentDuration(null)]).toEqual(['2m 5s', '45s', null, null])
  })
})
