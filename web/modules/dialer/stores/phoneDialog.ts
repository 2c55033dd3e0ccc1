// The phone dialog, which the frame mounts while it is open, and the contact
// call dialog the contact tab shows its "Call" with. Both come from the
// dialer area and load on first use.
import { defineStore } from 'pinia'
import { onSessionEnd } from '@core/session/lifecycle'
import { registerContactCallDialog } from '@modules/contacts/lib/callDialog'
import { isDialerSetUp } from '../lib/setupCheck'

registerContactCallDialog(() => import('../components/ContactCallDialog.vue'))

export const loadPhoneDialog = () => import('../components/PhoneSystemDialog.vue')

export const usePhoneDialogStore = defineStore('phoneDialog', {
  state: () => ({ open: false }),
  actions: {
    /** Opens the phone once the workspace's phone system is set up; answers whether it opened. */
    async openPhone(): Promise<boolean> {
      if (!(await isDialerSetUp())) return false
      this.open = true
      return true
    },
    close() {
      this.open = false
    },
  },
})

onSessionEnd('phoneDialog', () => usePhoneDialogStore().$reset())
