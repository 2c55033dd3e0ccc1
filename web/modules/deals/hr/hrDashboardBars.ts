// Employees per department as bars scaled to the largest department; the
// scale is at least 1, so no departments or only empty ones still divide.
export interface DepartmentBar {
  label: string
  count: number
  percent: number
}

export function departmentBars(rows: { department?: string | null; count?: unknown }[], unassigned: string): DepartmentBar[] {
  const named = rows.map((r) => {
    const name = typeof r.department === 'string' ? r.department.trim() : ''
    return { label: name && name !== 'null' ? name : unassigned, count: Math.max(0, Number(r.count) || 0) }
  })
  const scale = Math.max(1, ...named.map((r) => r.count))
  return named.map((r) => ({ ...r, percent: (r.count / scale) * 100 }))
}
