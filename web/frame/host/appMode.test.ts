import { describe, expect, it } from 'vitest'
import { appModeExtension, appModeId } from './appMode'

const facts = {
  installedIds: ['ext_inbox', 'ext_jobs', '..'],
  componentKeyOf: (id: string) => (id === 'ext_jobs' ? 'component.jobs' : undefined),
  hasComponentAccess: (key: string) => key === 'component.allowed',
}

describe('extension tabs in app mode', () => {
  it.each([
    ['an installed id in the data', { data: { extensionId: 'ext_inbox' } }, 'ext_inbox'],
    ['the id mirrored into the state, after a reload dropped the data', { data: null, state: { extensionId: 'ext_inbox' } }, 'ext_inbox'],
    ['the data winning over the state', { data: { extensionId: 'ext_inbox' }, state: { extensionId: 'ext_other' } }, 'ext_inbox'],
    ['an id that is not installed', { data: { extensionId: 'ext_other' } }, null],
    ['a path instead of an id', { data: { extensionId: '../user' } }, null],
    ['dot segments, even when "installed"', { data: { extensionId: '..' } }, null],
    ['a number', { data: { extensionId: 5 } }, null],
    ['a module behind a permission the user lacks', { data: { extensionId: 'ext_jobs' } }, null],
    ['no id at all', { data: { name: 'x' } }, null],
  ])('%s', (_case, tab, shown) => expect(appModeExtension(tab, facts)).toBe(shown))

  it('mounts a gated module for a user with its permission', () => {
    const allowed = { ...facts, componentKeyOf: () => 'component.allowed' }
    expect(appModeExtension({ data: { extensionId: 'ext_jobs' } }, allowed)).toBe('ext_jobs')
  })

  it('reads the id from the data, else the state', () => {
    expect(appModeId({ state: { extensionId: 'ext_a' } })).toBe('ext_a')
    expect(appModeId({})).toBeNull()
  })
})
