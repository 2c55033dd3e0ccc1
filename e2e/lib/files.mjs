import { execFileSync } from 'node:child_process'

// Files under `dir` that hold `text`.
export function filesHolding(dir, text) {
  try {
    return execFileSync('grep', ['-r', '-l', '-a', '-F', '-e', text, '--', dir]).toString().trim().split('\n')
  } catch (e) {
    if (e.status === 1) return []
    throw e
  }
}
