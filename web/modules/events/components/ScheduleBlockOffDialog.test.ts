// The dialog's wiring: what `save`/`delete` carry, the busy state until the
// opener's callback, the messages shown, and the Location field.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { mergeExtensionMessages } from '@core/i18n'
import { mountView, until, type MountedView } from '@core/testing/mountView'
import enUS from '../lang/en-US.json'
import ScheduleBlockOffDialog from './ScheduleBlockOffDialog.vue'

mergeExtensionMessages(enUS)
let view: MountedView | null = null
afterEach(() => {
  view?.unmount()
  view = null
})

const places = [
  { title: 'North', value: 1 },
  { title: 'South', value: 2 },
]

async function open(props: Record<string, unknown>) {
  const onSave = vi.fn()
  const onDelete = vi.fn()
  view = await mountView(ScheduleBlockOffDialog, { modelValue: true, date: '2026-03-02', onSave, onDelete, ...props })
  await until(() => view!.find('block-off-dialog'), 'the dialog')
  return { onSave, onDelete }
}

const click = async (testId: string) => {
  view!.find(testId)!.click()
  await nextTick()
}

describe('block-off dialog', () => {
  it('a new block on the 23:00 slot with a single place sends that place, and stays busy until done', async () => {
    const { onSave } = await open({ initialTime: '23:00', locationOptions: [places[0]], initialLocationId: 1 })
    expect(view!.text('block-off-dialog')).toContain('Block off time')
    expect(view!.text('block-day')).toBe('Monday, March 2, 2026')
    expect(view!.find('block-location')).toBeNull()
    expect(view!.find('block-remove')).toBeNull()
    await click('block-save')
    expect(onSave).toHaveBeenCalledWith(
      expect.objectContaining({
        id: null,
        service_radius_id: 1,
        starts_at: '2026-03-02 23:00:00',
        ends_at: '2026-03-02 23:45:00',
        all_day: false,
        title: null,
      }),
    )
    expect(view!.find('block-save')!.className).toContain('v-btn--loading')
    onSave.mock.calls[0][0]._done()
    await nextTick()
    expect(view!.find('block-save')!.className).not.toContain('v-btn--loading')
  })

  it.each([
    ["the opener's message", 'Slot is booked', 'Slot is booked'],
    ['the default message', undefined, 'Could not save. Please try again.'],
  ])('a failed save shows %s', async (_, message, shown) => {
    const { onSave } = await open({ locationOptions: places })
    expect(view!.find('block-location')).not.toBeNull()
    await click('block-save')
    onSave.mock.calls[0][0]._fail(message)
    await until(() => view!.find('block-error'), 'the error')
    expect(view!.text('block-error')).toBe(shown)
  })

  it('an existing block says Save, offers Remove and sends its id', async () => {
    const block = {
      id: 44,
      all_day: true,
      starts_at: '2026-03-02T00:00:00',
      ends_at: '2026-03-02T23:59:00',
      service_radius_id: 2,
      title: 'Holiday',
    }
    const { onSave, onDelete } = await open({ editBlock: block, locationOptions: places })
    expect(view!.text('block-off-dialog')).toContain('Edit blocked time')
    expect(view!.find('block-from')).toBeNull()
    await click('block-save')
    expect(onSave).toHaveBeenCalledWith(
      expect.objectContaining({
        id: 44,
        all_day: true,
        starts_at: '2026-03-02 00:00:00',
        ends_at: '2026-03-02 23:59:00',
        title: 'Holiday',
      }),
    )
    onSave.mock.calls[0][0]._done()
    await nextTick()
    await click('block-remove')
    expect(onDelete).toHaveBeenCalledWith(expect.objectContaining({ id: 44 }))
  })

  it('a block whose To is not after From shows its text and sends nothing', async () => {
    const block = { id: 5, starts_at: '2026-03-02T11:00:00', ends_at: '2026-03-02T10:00:00' }
    const { onSave } = await open({ editBlock: block })
    await click('block-save')
    expect(onSave).not.toHaveBeenCalled()
    expect(view!.text('block-error')).toBe('The end time must be after the start time.')
  })
})
