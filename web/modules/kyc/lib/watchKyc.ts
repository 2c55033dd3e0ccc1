// Realtime watchers of identity checks: one check until it completes, and the
// completions of every check an owner (the tenant) has made. Each returns the
// function that lets go of its channel; without an id or a realtime client
// they do nothing.
import { realtimeClient } from '@core/realtime/echo'
import { holdPrivate } from '@core/realtime/holdPrivate'

export interface KycEvent {
  check_id?: string
  party_ref?: string
  status?: unknown
  [field: string]: unknown
}

const present = (value: unknown): value is string | number => (typeof value === 'string' && value !== '') || typeof value === 'number'

export function watchKycCheck(
  checkId: string | number | null | undefined,
  onCompleted: (event: KycEvent) => void,
  onSubmitted?: (event: KycEvent) => void,
): () => void {
  if (!present(checkId) || !realtimeClient()) return () => {}
  const hold = holdPrivate(`kyc.check.${checkId}`)
  // The first completion ends the watch; a repeated one is not handled.
  let completed = false
  if (onSubmitted) hold.listen('.KycCheckSubmitted', (event) => void (completed || onSubmitted(event as KycEvent)))
  hold.listen('.KycCheckCompleted', (event) => {
    if (completed) return
    completed = true
    try {
      onCompleted(event as KycEvent)
    } finally {
      hold.release()
    }
  })
  return () => hold.release()
}

/** The owner channel's name: dots of the id are written "_". */
export const kycOwnerChannel = (ownerType: string, ownerId: string | number) =>
  `kyc.owner.${ownerType}.${String(ownerId).replaceAll('.', '_')}`

export function watchKycOwner(
  ownerType: string,
  ownerId: string | number | null | undefined,
  onCompleted: (event: KycEvent) => void,
): () => void {
  if (!present(ownerId) || !realtimeClient()) return () => {}
  const hold = holdPrivate(kycOwnerChannel(ownerType, ownerId))
  hold.listen('.KycCheckCompleted', (event) => onCompleted(event as KycEvent))
  return () => hold.release()
}

/** Whether a completed check's party is this contact or one of its people (never a contact whose id only starts alike). */
export function isPartyOfContact(partyRef: unknown, contactId: string | number): boolean {
  if (typeof partyRef !== 'string') return false
  const own = `contact:${contactId}`
  return partyRef === own || partyRef.startsWith(`${own}:`)
}
