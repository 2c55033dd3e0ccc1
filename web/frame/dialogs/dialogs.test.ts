import { describe, expect, it } from 'vitest'
import { useConfirmDialog } from './useConfirmDialog'
import { usePromptDialog } from './usePromptDialog'

describe('the confirmation dialog', () => {
  it('a second request replaces the first, which settles as a cancel', async () => {
    const dialog = useConfirmDialog()
    const first = dialog.confirm({ title: 'Delete?', color: 'error' })
    expect(dialog.opts.icon).toBe('mdi-alert-circle-outline')
    const second = useConfirmDialog().confirm({ title: 'Archive?' })
    expect(dialog.opts).toMatchObject({ title: 'Archive?', action: 'OK', color: 'primary', icon: 'mdi-help-circle-outline' })
    dialog.accept()
    expect(await first).toBe(false)
    expect(await second).toBe(true)
    expect(dialog.visible.value).toBe(false)
  })

  it('cancel resolves false', async () => {
    const dialog = useConfirmDialog()
    const answer = dialog.confirm({ message: 'Sure?' })
    dialog.cancel()
    expect(await answer).toBe(false)
  })
})

describe('the prompt dialog', () => {
  it('resolves the typed text, then empties the field', async () => {
    const dialog = usePromptDialog()
    const answer = dialog.prompt({ title: 'Rename', initialValue: 'Old' })
    expect(dialog.value.value).toBe('Old')
    dialog.value.value = 'New name'
    dialog.accept()
    expect(await answer).toBe('New name')
    expect(dialog.value.value).toBe('')
  })

  it('closing resolves null, as does being replaced', async () => {
    const dialog = usePromptDialog()
    const first = dialog.prompt({ title: 'One' })
    const second = dialog.prompt({ title: 'Two', type: 'password' })
    expect(dialog.opts.type).toBe('password')
    dialog.cancel()
    expect(await first).toBeNull()
    expect(await second).toBeNull()
  })
})
