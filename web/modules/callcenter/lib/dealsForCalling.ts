// Which deals of the chosen stages a campaign calls: a phone from the first
// key contact that has one, nobody waiting for a callback, nobody called as
// often as the campaign allows, and those never called first.
export interface CallableDeal {
  id: string | number
  name?: string
  key_contacts?: Array<{ phone?: string | null }>
  next_callback_at?: string | null
  last_called_at?: string | null
  call_count?: number | null
}

export interface CallSelection {
  items: Array<{ phone_number: string; deal_id: string; name?: string }>
  skipped: number
  waiting: number
  maxedOut: number
}

export function dealsForCalling(deals: CallableDeal[], { now = Date.now(), maxAttempts = null as number | null } = {}): CallSelection {
  const selection: CallSelection = { items: [], skipped: 0, waiting: 0, maxedOut: 0 }
  const chosen: Array<{ deal: CallableDeal; phone: string }> = []
  for (const deal of deals) {
    const phone = (deal.key_contacts ?? []).map((k) => String(k.phone ?? '').trim()).find((p) => p !== '')
    if (!phone) {
      selection.skipped += 1
      continue
    }
    const callback = deal.next_callback_at ? Date.parse(deal.next_callback_at) : NaN
    if (Number.isFinite(callback) && callback > now) {
      selection.waiting += 1
      continue
    }
    if (maxAttempts !== null && maxAttempts >= 1 && (deal.call_count ?? 0) >= maxAttempts) {
      selection.maxedOut += 1
      continue
    }
    chosen.push({ deal, phone })
  }
  const lastCalled = (d: CallableDeal) => (d.last_called_at ? Date.parse(d.last_called_at) || 0 : -Infinity)
  chosen.sort((a, b) => lastCalled(a.deal) - lastCalled(b.deal))
  selection.items = chosen.map(({ deal, phone }) => ({ phone_number: phone, deal_id: String(deal.id), name: deal.name }))
  return selection
}
