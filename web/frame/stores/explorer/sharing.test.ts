import { describe, expect, it } from 'vitest'
import { isVisibleTo } from './sharing'

describe('sharing checks', () => {
  const dealFor12 = { is_shared_with_everyone: false, owner_id: 3, created_by: 3, shared_user_ids: [12] }

  it.each([
    ['no sharing block', null, 7, true],
    ['shared with everyone', { is_shared_with_everyone: true, owner_id: 3 }, 7, true],
    ['a deal shared with user 12, for user 7', dealFor12, 7, false],
    ['the same deal for user 12', dealFor12, 12, true],
    ['ids compared as numbers', { owner_id: '7' }, 7, true],
    ['user ids as text', { shared_user_ids: ['12'] }, '12', true],
    ['the creator', { owner_id: 3, created_by: 7 }, 7, true],
    ['nobody named', { owner_id: 3, shared_user_ids: [] }, 7, false],
    ['without a signed-in user id', dealFor12, undefined, true],
    ['with a user id that is no number', dealFor12, 'abc', true],
  ])('%s', (_case, sharing, userId, visible) => {
    expect(isVisibleTo(sharing, userId)).toBe(visible)
  })
})
