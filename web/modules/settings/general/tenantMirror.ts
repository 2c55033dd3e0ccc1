// Saved changes go into the tenant store at once so the frame repaints; the
// server's answer may add to what was sent (read `data`, else the body).
import { toRaw } from 'vue'
import { useTenantStore } from '@core/stores/tenant'

export function answerOf(answer: { data?: unknown }): Record<string, unknown> {
  const body = answer.data as { data?: unknown } | undefined
  const value = body && typeof body === 'object' && 'data' in body ? body.data : body
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
}

export function mirrorTenant(sent: Record<string, unknown>, answer?: Record<string, unknown>): void {
  const store = useTenantStore()
  // The store clones what it gets; a reactive proxy inside would not clone.
  store.setTenant({ ...toRaw(store.tenant ?? {}), ...(answer ?? {}), ...sent } as never)
}
