// The signed-in person's own account: the lock screen's password check and
// social re-verification, the workspace's lock setting, the e-mail code check,
// and the profile, avatar and password dialogs.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { publicUser } from '../world.mjs';

const PROVIDERS = ['google', 'x'];
const PROFILE_FIELDS = ['role', 'phone', 'mobile', 'linkedin', 'x', 'facebook', 'instagram', 'website'];

function staffOnly(ctx) {
  if (!ctx.user.is_admin) throw forbidden();
}

export function register({ router }) {
  router.get('/api/tenant/security-settings', (ctx) => {
    staffOnly(ctx);
    return { ...ctx.store('account').security };
  });

  router.put('/api/tenant/security-settings', (ctx) => {
    staffOnly(ctx);
    const security = ctx.store('account').security;
    const { inactivity_lock_enabled: enabled, inactivity_lock_timeout_minutes: minutes } = ctx.body ?? {};
    if (enabled !== undefined && typeof enabled !== 'boolean') throw invalid({ inactivity_lock_enabled: ['Must be true or false.'] });
    if (minutes !== undefined && (!Number.isInteger(minutes) || minutes < 1 || minutes > 480)) {
      throw invalid({ inactivity_lock_timeout_minutes: ['Must be a whole number of minutes from 1 to 480.'] });
    }
    if (enabled !== undefined) security.inactivity_lock_enabled = enabled;
    if (minutes !== undefined) security.inactivity_lock_timeout_minutes = minutes;
    return { ...security };
  });

  router.post('/api/auth/confirm-password', (ctx) => {
    if (typeof ctx.body?.password !== 'string' || ctx.body.password !== ctx.user.password) {
      throw invalid({ password: ['The provided password is incorrect.'] });
    }
    return { confirmed: true };
  });

  router.get('/api/auth/social/:provider/redirect', (ctx) => {
    if (!PROVIDERS.includes(ctx.params.provider)) throw notFound('Unknown provider.');
    return { redirect_url: `${ctx.workspace.origin}/auth/social/${ctx.params.provider}/callback?state=sim` };
  });

  router.post('/api/email/verification-notification', (ctx) => {
    if (ctx.user.email_verified_at) return { message: 'Your email is already verified.' };
    return { message: 'A new verification code has been sent to your email address.', retry_after: 60 };
  });

  router.post('/api/email/verify-code', (ctx) => {
    if (String(ctx.body?.code ?? '') !== ctx.store('account').verificationCode) {
      throw invalid({ code: ['The verification code is invalid.'] });
    }
    ctx.user.email_verified_at = new Date().toISOString();
    return { message: 'Email verified.' };
  });

  router.post('/api/user/avatar', (ctx) => {
    const avatar = `avatars/${ctx.user.id}-${Date.now()}.png`;
    ctx.user.avatar = avatar;
    ctx.user.avatar_url = `${ctx.workspace.origin}/media/${avatar}`;
    return { avatar, avatar_url: ctx.user.avatar_url };
  });

  router.delete('/api/user/avatar', (ctx) => {
    ctx.user.avatar = null;
    ctx.user.avatar_url = null;
    return {};
  });

  router.put('/api/user/profile', (ctx) => {
    const body = ctx.body ?? {};
    if (typeof body.name !== 'string' || body.name.trim() === '') throw invalid({ name: ['The name field is required.'] });
    if (typeof body.email === 'string' && body.email.trim().toLowerCase() !== ctx.user.email) {
      ctx.user.email = body.email.trim().toLowerCase();
      ctx.user.email_verified_at = null;
      ctx.sim.tokens.revoke(ctx.token);
      return { force_logout: true, message: 'Email changed. Check your new address for a verification code.' };
    }
    ctx.user.name = body.name.trim();
    const profile = { ...(ctx.user.profile_data ?? {}) };
    for (const field of PROFILE_FIELDS) if (typeof body[field] === 'string') profile[field] = body[field].trim();
    ctx.user.profile_data = profile;
    return { user: publicUser(ctx.user) };
  });

  router.put('/api/user/password', (ctx) => {
    const { current_password: current, new_password: next, new_password_confirmation: again } = ctx.body ?? {};
    if (current !== ctx.user.password) throw invalid({ current_password: ['The current password is incorrect.'] });
    if (typeof next !== 'string' || next.length < 8) throw invalid({ new_password: ['The new password must be at least 8 characters.'] });
    if (next !== again) throw invalid({ new_password: ['The new password confirmation does not match.'] });
    if (next === current) throw new ApiError(422, { message: 'The new password must differ from the current one.' });
    ctx.user.password = next;
    return { message: 'Password changed.' };
  });
}
