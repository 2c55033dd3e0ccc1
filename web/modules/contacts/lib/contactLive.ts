// What a pushed `.contact.updated` does to an open contact tab. The form
// modes keep what the user is typing; the other modes take the pushed parts,
// and reload when the push left parts out.
import type { ContactRecord } from '../stores/contacts'

/** A form edit is saved this long after the last key. */
export const AUTOSAVE_MS = 1500

export type ContactMode = 'form' | 'preview' | 'health' | 'identity' | 'billing' | 'email' | 'history'

export interface ContactPush {
  display_entry?: Record<string, unknown> | null
  index_entry?: Record<string, unknown> | null
  health?: Record<string, unknown> | null
  data?: Record<string, unknown>
  key_contacts?: unknown[]
  activity?: unknown[]
  data_omitted?: boolean
  key_contacts_omitted?: boolean
  activity_omitted?: boolean
}

export interface LivePlan {
  /** New tab data fields, from the pushed entry. */
  tabData: Record<string, unknown> | null
  /** Replaces the record's health. */
  health: Record<string, unknown> | null
  reloadHealth: boolean
  /** Merged into the record. */
  merge: Partial<ContactRecord> | null
  reload: boolean
}

const EDITING: ContactMode[] = ['form', 'health', 'identity']
const PARTS = ['data', 'key_contacts', 'activity'] as const

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v)

export function planContactPush(
  push: ContactPush,
  { mode, savingHealth = false }: { mode: ContactMode; savingHealth?: boolean },
): LivePlan {
  const entry = isObject(push.display_entry) ? push.display_entry : isObject(push.index_entry) ? push.index_entry : null
  const tabData = entry
    ? {
        name: entry.name,
        company: entry.company,
        displayName: entry.display_name || entry.company || entry.name,
        countryCode: entry.country_code,
        isCustomer: entry.is_customer,
        isSupplier: entry.is_supplier,
      }
    : null
  const health = isObject(push.health) ? push.health : null
  const plan: LivePlan = {
    tabData,
    health,
    reloadHealth: Boolean(health) && mode === 'health' && !savingHealth,
    merge: null,
    reload: false,
  }
  if (EDITING.includes(mode)) return plan

  const carried = PARTS.filter((part) => push[part] !== undefined)
  const omitted = PARTS.some((part) => push[`${part}_omitted`] === true)
  if (entry || carried.length > 0) {
    const merge: Partial<ContactRecord> = { ...(entry ?? {}) }
    for (const part of carried) (merge as Record<string, unknown>)[part] = push[part]
    plan.merge = merge
  }
  plan.reload = omitted || (carried.length === 0 && entry !== null)
  return plan
}
