import { describe, expect, it } from 'vitest'
import { DRAG_TOKEN_TYPE, DRAG_TYPES, draggedKinds, endDrag, startDrag, takeDrop, type DragKind } from './dragData'

function dragEvent(transfer = new DataTransfer()): DragEvent {
  const event = new Event('drag') as DragEvent
  Object.defineProperty(event, 'dataTransfer', { value: transfer })
  return event
}

function inPageDrag(kind: DragKind, data: Record<string, unknown>) {
  const event = dragEvent()
  startDrag(event, kind, data, 'move')
  return event
}

describe('drags that started in the page', () => {
  it('are taken once, with their kind and data', () => {
    const drag = inPageDrag('file', { id: 'fi-1', name: 'logo.png', type: 'file', parentId: null })
    expect(draggedKinds(drag)).toEqual(['file'])
    expect(takeDrop(drag)).toEqual({ kind: 'file', data: { id: 'fi-1', name: 'logo.png', type: 'file', parentId: null } })
    expect(takeDrop(drag)).toBeNull()
  })

  it('are forgotten when they end without a drop', () => {
    const drag = inPageDrag('teamMember', { id: 7, display_name: 'Ada' })
    endDrag(drag)
    expect(takeDrop(drag)).toBeNull()
  })

  it.each([
    ['a file with a path in its id', 'file', { id: '../../user', type: 'file', parentId: null }],
    ['a contact payload of another type', 'contact', { id: '2', type: 'department' }],
    ['a Slack file with a plain-http address', 'mcpFile', { connection_id: 'c1', proxy_url: 'http://files.test/a', name: 'a.txt' }],
    [
      'a mail attachment with a query in its id',
      'emailAttachment',
      { inboxId: 1, messageId: 'm?x=1', attachmentId: 'a', filename: 'a.pdf' },
    ],
  ])('but not %s', (_case, kind, data) => {
    expect(takeDrop(inPageDrag(kind as DragKind, data))).toBeNull()
  })
})

describe('drags from outside the page', () => {
  it('carry no token and are refused, whatever data they bring', () => {
    const transfer = new DataTransfer()
    transfer.setData(DRAG_TYPES.file, JSON.stringify({ id: 'fi-1', type: 'file', parentId: null }))
    const drop = dragEvent(transfer)
    expect(draggedKinds(drop)).toEqual([])
    expect(takeDrop(drop)).toBeNull()
  })

  it('with a made-up token, or with data swapped on the way, are refused', () => {
    const forged = new DataTransfer()
    forged.setData(DRAG_TYPES.mcpFile, JSON.stringify({ connection_id: 'c1', proxy_url: 'https://evil.test/x', name: 'x' }))
    forged.setData(DRAG_TOKEN_TYPE, 'not-a-token-this-page-made')
    expect(takeDrop(dragEvent(forged))).toBeNull()

    const drag = inPageDrag('file', { id: 'fi-1', type: 'file', parentId: null })
    drag.dataTransfer!.setData(DRAG_TYPES.file, JSON.stringify({ id: 'fi-2', type: 'file', parentId: null }))
    expect(takeDrop(drag)).toBeNull()
  })
})
