import { describe, expect, it } from 'vitest'
import { parseCandidatePaste, parseDealPaste, pastedIntoField } from './pasteParsers'

describe('deal paste', () => {
  it.each([
    ['four characters', 'Acme', null],
    ['blank padding around four characters', '   Acme \n ', null],
    ['over 2,000 characters', 'x'.repeat(2001), null],
  ])('ignores %s', (_, text, expected) => {
    expect(parseDealPaste(text)).toBe(expected)
  })

  it.each([
    ['a company line and a budget label', 'Northwind Traders\nBudget: £12,500.50', { name: 'Northwind Traders', value: 12500.5 }],
    ['a dollar amount in running text', 'Big deal\nworth about $1,200 a year', { name: 'Big deal', value: 1200 }],
    ['an amount followed by its code, any case', 'Renewal\n3,400.25 eur', { name: 'Renewal', value: 3400.25 }],
    [
      'an e-mail and a phone in free lines',
      'Jane Roe\njane.roe+sales@north-wind.co.uk\n+44 (20) 7946-0000',
      { email: 'jane.roe+sales@north-wind.co.uk', phone: '+44 (20) 7946-0000' },
    ],
    [
      'labels overriding the patterns',
      'Lead\nother@x.com\nEmail: boss@acme.com\nTel: 0123 456 789\nOrganisation: Acme Ltd\nSource: Fair\nAmount: 99',
      { email: 'boss@acme.com', phone: '0123 456 789', company: 'Acme Ltd', source: 'Fair', value: 99 },
    ],
    ['only the first e-mail of several', 'Two\na@b.io\nc@d.io', { email: 'a@b.io' }],
  ])('reads %s', (_, text, expected) => {
    expect(parseDealPaste(text)).toMatchObject(expected)
  })

  it('leaves what it does not find empty', () => {
    expect(parseDealPaste('Just a name')).toEqual({
      name: 'Just a name',
      company: null,
      email: null,
      phone: null,
      value: null,
      source: null,
    })
  })
})

describe('candidate paste', () => {
  it.each([
    [
      'a name, a position and a LinkedIn address',
      'Ada Lovelace\nPosition: Senior Engineer\nhttps://www.linkedin.com/in/ada-lovelace',
      { name: 'Ada Lovelace', role_title: 'Senior Engineer', linkedin: 'https://www.linkedin.com/in/ada-lovelace' },
    ],
    ['a LinkedIn address without its scheme or www', 'Alan T\nlinkedin.com/in/alan_t/', { linkedin: 'linkedin.com/in/alan_t/' }],
    [
      'every label',
      'Grace\nEmployer: Navy\nE-mail address: g@navy.mil\nPhone: 555 123 4567\nVacancy: Admiral\nSkills: COBOL, compilers\nSalary expectation: 90k\nLinkedIn: in/grace',
      {
        current_company: 'Navy',
        email: 'g@navy.mil',
        phone: '555 123 4567',
        role_title: 'Admiral',
        skills: ['COBOL', 'compilers'],
        salary_expectation: '90k',
        linkedin: 'in/grace',
      },
    ],
  ])('reads %s', (_, text, expected) => {
    expect(parseCandidatePaste(text)).toMatchObject(expected)
  })

  it.each([
    ['a LinkedIn company page', 'Someone\nhttps://linkedin.com/company/acme'],
    ['another host', 'Someone\nhttps://notlinkedin.example/in/someone'],
  ])('takes no profile from %s', (_, text) => {
    expect(parseCandidatePaste(text)?.linkedin).toBeNull()
  })

  it('ignores short text', () => {
    expect(parseCandidatePaste('Ada')).toBeNull()
  })
})

describe('paste target', () => {
  it.each([
    ['<input>', true],
    ['<textarea></textarea>', true],
    ['<div contenteditable="true"><p>x</p></div>', true],
    ['<div><span>board</span></div>', false],
  ])('%s is a field: %s', (html, expected) => {
    const host = document.createElement('div')
    host.innerHTML = html
    document.body.append(host)
    const deepest = host.querySelector('p, span, input, textarea') as Element
    expect(pastedIntoField(deepest)).toBe(expected)
    host.remove()
  })
})
