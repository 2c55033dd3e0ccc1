// Whether the referral programme is on for the signed-in staff member, as
// the mounted referral dialog learns it, and whether that dialog is open.
// The rails show their referral button from it.
import { reactive } from 'vue'

export const referralProgramme = reactive({ enabled: false, open: false })

export function openReferral(): void {
  referralProgramme.open = true
}
