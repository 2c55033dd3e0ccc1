// The HR records as the sections read them, and the shared look-ups.
import { api } from '@core/http/api'
import { dataOf, listOf } from '@core/http/storeCalls'

export interface Employee {
  id: number | string
  name: string
  email: string | null
  status: string
  requires_login?: boolean
  data?: { job_title?: string | null; department?: string | null; employment_type?: string | null; [key: string]: unknown }
}

export interface Named {
  id: number | string
  name: string | null
}

export const EMPLOYMENT_TYPES = ['full_time', 'part_time', 'contract', 'intern'] as const

export async function loadEmployees(): Promise<Employee[]> {
  return listOf<Employee>(dataOf((await api.get('/hr-employees', { params: { all: true } })).data))
}

/** The signed-in user's employee record, or null when there is none. */
export async function loadMyEmployee(): Promise<Employee | null> {
  try {
    return dataOf<Employee | null>((await api.get('/hr-employees/me')).data) ?? null
  } catch {
    return null
  }
}

export const rows = <T>(body: unknown): T[] => listOf<T>(dataOf(body))
