// What the connection test answers and how its diagnosis is named.
export interface TestResult {
  connected: boolean
  tool_count?: number
  error?: string | null
  diagnostics?: { verdict?: string; permission_list_size?: number; [key: string]: unknown }
}

const VERDICTS = [
  'permission_allowlist_excludes_every_tool',
  'developer_gate_excludes_every_remaining_tool',
  'no_tool_definitions_registered',
  'unknown_zero_cause',
]

/** The text key of the test's verdict, or null when it has none of its own. */
export function diagnosisKey(result: TestResult): string | null {
  const verdict = result.diagnostics?.verdict
  return typeof verdict === 'string' && VERDICTS.includes(verdict) ? `settings.connections.verdict.${verdict}` : null
}

/** A failed call as a result: the server's `data.error`, else the fallback text. */
export function failedTest(serverError: string | null, fallback: string): TestResult {
  return { connected: false, error: serverError ?? fallback }
}
