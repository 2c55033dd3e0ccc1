// Whether the outbound campaign dialog shows. The phone dialog's
// `agent-call` opens it; the frame mounts the dialog while it is open.
import { defineStore } from 'pinia'
import { onSessionEnd } from '../../core/session/lifecycle'

export const useOutboundInvokerStore = defineStore('outboundInvoker', {
  state: () => ({ open: false }),
  actions: {
    /** The phone dialog's `agent-call` choice. */
    onAgentCall() {
      this.open = true
    },
    close() {
      this.open = false
    },
  },
})

onSessionEnd('outboundInvoker', () => useOutboundInvokerStore().$reset())
