import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, reactive, type Component } from 'vue'
import { getActivePinia } from 'pinia'
import { FakeHost } from '../testing/fakeHost'
import { formatUkPostcode, rulesFor, withDialCode, type AddressRuleTable } from './addressRules'

vi.mock('../page', () => ({ reloadPage: vi.fn() }))
new FakeHost().install()
const { simulatorSuite } = await import('../testing/simulatorSuite')
const { mountView, until } = await import('../testing/mountView')
const { default: AddressFields } = await import('./AddressFields.vue')

await simulatorSuite({ signIn: true })

describe('address rules', () => {
  it.each([
    ['sw1a1aa', 'SW1A 1AA'],
    [' ec1a  1bb ', 'EC1A 1BB'],
    ['m11ae', 'M1 1AE'],
    ['SW1A 1AA', 'SW1A 1AA'],
    ['abcd', 'ABCD'],
    ['', ''],
    [null, ''],
  ])('the UK postcode %j is written %j', (typed, stored) => {
    expect(formatUkPostcode(typed)).toBe(stored)
  })

  const table: AddressRuleTable = {
    US: [{ part: 'postcode', label: 'ZIP' }],
    '*': [{ part: 'city', label: 'City' }],
  }
  it.each([
    ['US', 'ZIP'],
    ['us', 'ZIP'],
    ['FR', 'City'],
    ['', 'City'],
    [null, 'City'],
    ['__proto__', 'City'],
  ])('the rules of %j start with %j', (country, label) => {
    expect(rulesFor(table, country)[0].label).toBe(label)
  })

  it('a table without a catch-all gives other countries no fields', () => {
    expect(rulesFor({ GB: [{ part: 'city', label: 'Town' }] }, 'DE')).toEqual([])
  })

  it.each([
    ['20 7946 0000', '+44', '+44 20 7946 0000'],
    ['+1 555 0100', '+44', '+1 555 0100'],
    [' 555 0100 ', null, '555 0100'],
    ['', '+44', ''],
    [undefined, '+44', ''],
  ])('the phone %j with %j is saved as %j', (phone, dial, saved) => {
    expect(withDialCode(phone, dial)).toBe(saved)
  })
})

// Two forms binding the same fields: the bundle address of the phone set-up,
// and a shipping address book entry, each with its own field names and rules.
const BUNDLE_RULES: AddressRuleTable = {
  GB: [
    { part: 'building', label: 'Building number' },
    { part: 'line1', label: 'Street' },
    { part: 'city', label: 'Town or city' },
    { part: 'postcode', label: 'Postcode' },
  ],
  US: [
    { part: 'building', label: 'Apartment or suite' },
    { part: 'line1', label: 'Street address' },
    { part: 'city', label: 'City' },
    { part: 'region', label: 'State' },
    { part: 'postcode', label: 'ZIP code' },
  ],
  '*': [
    { part: 'building', label: 'Building number' },
    { part: 'line1', label: 'Street' },
    { part: 'city', label: 'City' },
    { part: 'region', label: 'Region' },
    { part: 'postcode', label: 'Postcode' },
  ],
}
const SHIPPING_RULES: AddressRuleTable = {
  DE: [
    { part: 'line1', label: 'Address line 1' },
    { part: 'line2', label: 'Address line 2' },
    { part: 'postcode', label: 'Postcode' },
    { part: 'city', label: 'City' },
  ],
  '*': [
    { part: 'line1', label: 'Address line 1' },
    { part: 'line2', label: 'Address line 2' },
    { part: 'city', label: 'City' },
    { part: 'region', label: 'County' },
    { part: 'postcode', label: 'Postcode' },
  ],
}

async function mountForm(model: Record<string, unknown>, props: Record<string, unknown>) {
  const form = reactive(model)
  const Host = defineComponent({
    setup: () => () =>
      h(AddressFields as Component, {
        modelValue: form,
        'onUpdate:modelValue': (value: Record<string, unknown>) => Object.assign(form, value),
        countryLabel: 'Country',
        ...props,
      }),
  })
  // the signed-in session's stores, so the country list loads with its token
  const view = await mountView(Host, {}, { pinia: getActivePinia() })
  const labels = () =>
    [...view.root.querySelectorAll<HTMLElement>('[data-testid^="address-"]:not([data-testid="address-fields"])')].map(
      (field) => `${field.dataset.testid!.slice('address-'.length)}:${field.querySelector('label')?.textContent?.trim()}`,
    )
  const input = (part: string) => view.find(`address-${part}`)!.querySelector('input')!
  async function type(part: string, text: string) {
    input(part).value = text
    input(part).dispatchEvent(new Event('input'))
    await nextTick()
  }
  async function leave(part: string) {
    input(part).dispatchEvent(new FocusEvent('focus'))
    input(part).dispatchEvent(new FocusEvent('blur'))
    await nextTick()
  }
  return { form, view, labels, input, type, leave }
}

describe('the address fields', () => {
  afterEach(() => document.body.replaceChildren())

  it('bind the bundle form: labels and order by country, the UK postcode written back, the dial code on the phone', async () => {
    const { form, view, labels, type, leave } = await mountForm(
      { country: 'GB', building_number: '', street: '', city: '', region: '', postcode: '', phone: '' },
      {
        rules: BUNDLE_RULES,
        phoneLabel: 'Phone',
        fieldNames: {
          country: 'country',
          building: 'building_number',
          line1: 'street',
          city: 'city',
          region: 'region',
          postcode: 'postcode',
          phone: 'phone',
        },
      },
    )
    expect(labels()).toEqual([
      'country:Country',
      'building:Building number',
      'line1:Street',
      'city:Town or city',
      'postcode:Postcode',
      'phone:Phone',
    ])
    await until(() => view.text('phone-dial-code') === '+44', 'the UK dial code')

    await type('postcode', 'sw1a1aa')
    expect(form.postcode).toBe('sw1a1aa')
    await leave('postcode')
    expect(form.postcode).toBe('SW1A 1AA')
    await type('line1', '10 Downing St')
    expect(form.street).toBe('10 Downing St')

    form.country = 'US'
    await nextTick()
    expect(labels()).toEqual([
      'country:Country',
      'building:Apartment or suite',
      'line1:Street address',
      'city:City',
      'region:State',
      'postcode:ZIP code',
      'phone:Phone',
    ])
    expect(view.text('phone-dial-code')).toBe('+1')
    // outside the UK a postcode is left as typed
    await type('postcode', '94103 ab')
    await leave('postcode')
    expect(form.postcode).toBe('94103 ab')
  })

  it('bind the shipping form under its own field names and rules, without a phone field it did not name', async () => {
    const { form, labels, type } = await mountForm(
      { country_code: 'de', address_line1: 'Hauptstr. 1', address_line2: '', city: 'Berlin', region: '', postcode: '' },
      {
        rules: SHIPPING_RULES,
        fieldNames: {
          country: 'country_code',
          line1: 'address_line1',
          line2: 'address_line2',
          city: 'city',
          region: 'region',
          postcode: 'postcode',
        },
      },
    )
    expect(labels()).toEqual(['country:Country', 'line1:Address line 1', 'line2:Address line 2', 'postcode:Postcode', 'city:City'])
    await type('postcode', '10115')
    expect(form).toMatchObject({ country_code: 'de', address_line1: 'Hauptstr. 1', city: 'Berlin', postcode: '10115' })
    form.country_code = 'FR'
    await nextTick()
    expect(labels()).toEqual([
      'country:Country',
      'line1:Address line 1',
      'line2:Address line 2',
      'city:City',
      'region:County',
      'postcode:Postcode',
    ])
  })
})
