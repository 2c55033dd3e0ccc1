// Views the root gate shows around the staff frame, filled in by their areas:
// the e-mail code page, the inactivity lock and the client application.
export const ROOT_GATE_VIEWS: {
  verifyUser: (() => Promise<unknown>) | null
  inactivityLock: (() => Promise<unknown>) | null
  client: (() => Promise<unknown>) | null
} = {
  verifyUser: () => import('./account/TenantAppVerifyUser.vue'),
  inactivityLock: () => import('./lock/InactivityLock.vue'),
  client: null,
}
