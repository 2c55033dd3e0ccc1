// What the record stores of this area (contacts, departments) share: list
// rows without the heavy parts, paging from a list answer, and the texts of a
// failed call.
import { isAxiosError } from 'axios'
import { errorPayload } from '@core/http/serverError'

export interface Pagination {
  currentPage: number
  lastPage: number
  perPage: number
  total: number
}

export interface ListAnswer {
  data?: unknown
  meta?: { current_page?: number; last_page?: number; per_page?: number; total?: number }
}

export const initialPagination = (): Pagination => ({ currentPage: 1, lastPage: 1, perPage: 20, total: 0 })

/** A copy of the record without the named keys, typed as its row. */
export function withoutKeys<Row extends object>(record: Row, keys: readonly string[]): Row {
  const row = { ...record } as Record<string, unknown>
  for (const key of keys) delete row[key]
  return row as Row
}

export function paginationOf(answer: ListAnswer | null | undefined, page: number, fallback: Pagination, count: number): Pagination {
  const meta = answer?.meta ?? {}
  return {
    currentPage: meta.current_page ?? page,
    lastPage: meta.last_page ?? 1,
    perPage: meta.per_page ?? fallback.perPage,
    total: meta.total ?? count,
  }
}

/** The server's own `error.message` of a failed change, else the fallback. */
export function failureText(error: unknown, fallback: string): string {
  const payload = errorPayload(error) as { error?: { message?: unknown } } | null
  const message = payload?.error?.message
  return typeof message === 'string' && message !== '' ? message : fallback
}

export const statusOf = (error: unknown): number | null => (isAxiosError(error) ? (error.response?.status ?? null) : null)

export const sameId = (a: unknown, b: unknown) => String(a) === String(b)
