// The contact tab's call dialog comes from the phone area; until that area
// registers one, the contact tab shows no "Call" button.
import { shallowRef, type Component } from 'vue'

export type CallDialogLoader = () => Promise<Component | { default: Component }>

export const contactCallDialog = shallowRef<CallDialogLoader | null>(null)

export function registerContactCallDialog(loader: CallDialogLoader | null): void {
  contactCallDialog.value = loader
}
