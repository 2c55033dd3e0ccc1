// Calls the server may answer with a step-up demand: the challenge dialog
// asks for the authenticator code, and the call runs again with its token.
import { ref } from 'vue'
import { wantsStepUp } from './securityRules'

export function useStepUp() {
  const asking = ref(false)
  let pending: { resolve: (token: string | null) => void } | null = null

  function answer(token: string | null): void {
    pending?.resolve(token)
    pending = null
  }

  /** Runs the call; on a step-up demand asks once and retries with the token. */
  async function guarded<T>(run: (token?: string) => Promise<T>): Promise<T> {
    try {
      return await run()
    } catch (failure) {
      if (!wantsStepUp(failure)) throw failure
      answer(null)
      const token = await new Promise<string | null>((resolve) => {
        pending = { resolve }
        asking.value = true
      })
      if (!token) throw failure
      return run(token)
    }
  }

  function verified(token: string): void {
    asking.value = false
    answer(token)
  }

  function dismissed(open: boolean): void {
    if (open) return
    asking.value = false
    answer(null)
  }

  return { asking, guarded, verified, dismissed }
}
