// Users as the user tab sees them: a client user or team member, creating a
// client user with a one-time temporary password, and the account actions.
// Only administrators act on accounts, and a password reset needs a fresh
// step-up from the authenticator, as the server requires.
import { randomBytes } from 'node:crypto';
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { spendStepUp } from './tasks.mjs';
import { userEntry } from '../workspace-index.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const tempPassword = () => randomBytes(12).toString('base64url');

function publicUser(u) {
  return {
    id: u.id,
    name: u.name,
    email: u.email ?? null,
    phone: u.phone ?? null,
    mobile: u.mobile ?? null,
    avatar: u.avatar ?? null,
    is_active: u.is_active !== false,
    suspended_at: u.suspended_at ?? null,
    two_factor_method: u.two_factor_method ?? 'authenticator',
    email_verified_at: u.email_verified_at ?? null,
    last_login_at: u.last_login_at ?? null,
    language: u.language ?? 'en-US',
    created_at: u.created_at ?? '2025-01-05T09:00:00Z',
    permission_group: u.permission_group ?? null,
    permission_group_name: u.permission_group_name ?? (u.is_admin ? 'Administrators' : 'Members'),
    data: structuredClone(u.data ?? {}),
  };
}

export function register({ router }) {
  // Client users made here live beside the workspace's own team.
  const clients = (ctx) => (ctx.store('records').clientUsers ??= []);
  const everyone = (ctx) => [...ctx.workspace.users, ...clients(ctx)];
  const find = (ctx) => {
    const found = everyone(ctx).find((u) => String(u.id) === ctx.params.id);
    if (!found) throw notFound('No such user.');
    return found;
  };
  const admin = (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
  };
  // The explorer's users index follows these.
  const announce = (ctx, user, event) =>
    ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.users`, `.user.${event}`, {
      display_entry: userEntry(user),
    });

  router.get('/api/users/:id', (ctx) => ({ data: publicUser(find(ctx)) }));
  router.get('/api/team/:id', (ctx) => {
    const found = ctx.workspace.users.find((u) => String(u.id) === ctx.params.id);
    if (!found) throw notFound('No such team member.');
    return { data: publicUser(found) };
  });

  router.post('/api/users', (ctx) => {
    admin(ctx);
    const body = isObject(ctx.body) ? ctx.body : {};
    const errors = {};
    if (!text(body.name)) errors.name = ['The name field is required.'];
    if (!text(body.email)) errors.email = ['The email field is required.'];
    else if (!EMAIL.test(text(body.email))) errors.email = ['The email must be a valid email address.'];
    else if (everyone(ctx).some((u) => (u.email ?? '').toLowerCase() === text(body.email).toLowerCase())) {
      errors.email = ['The email has already been taken.'];
    }
    if (body.data !== undefined && !isObject(body.data)) errors.data = ['The data must be an object.'];
    if (Object.keys(errors).length > 0) throw invalid(errors);
    const ids = everyone(ctx)
      .map((u) => Number(u.id))
      .filter(Number.isInteger);
    const user = {
      id: Math.max(100, ...ids) + 1,
      name: text(body.name),
      email: text(body.email),
      is_admin: false,
      data: structuredClone(body.data ?? {}),
      created_at: new Date().toISOString(),
      two_factor_method: 'email',
    };
    clients(ctx).push(user);
    announce(ctx, user, 'created');
    return { data: publicUser(user), temp_password: tempPassword() };
  });

  router.post('/api/users/:id/suspend', (ctx) => {
    admin(ctx);
    const user = find(ctx);
    if (user === ctx.user) throw new ApiError(422, { message: 'You cannot suspend yourself.' });
    user.suspended_at = new Date().toISOString();
    announce(ctx, user, 'updated');
    return { suspended_at: user.suspended_at };
  });
  router.post('/api/users/:id/unsuspend', (ctx) => {
    admin(ctx);
    const user = find(ctx);
    user.suspended_at = null;
    announce(ctx, user, 'updated');
    return { suspended_at: null };
  });
  router.post('/api/users/:id/send-reset-email', (ctx) => {
    admin(ctx);
    if (!find(ctx).email) throw new ApiError(422, { message: 'The user has no email address.' });
    return { sent: true };
  });
  router.post('/api/users/:id/reset-password', (ctx) => {
    admin(ctx);
    find(ctx);
    if (!spendStepUp(ctx.user, ctx.body?.step_up_token)) {
      throw new ApiError(422, { message: 'Confirm with your authenticator to reset this password.', requires_step_up: true });
    }
    return { temp_password: tempPassword() };
  });
  router.post('/api/users/:id/reset-2fa', (ctx) => {
    admin(ctx);
    const user = find(ctx);
    if (!spendStepUp(ctx.user, ctx.body?.step_up_token)) {
      throw new ApiError(422, { message: 'Confirm with your authenticator to reset two-factor authentication.', requires_step_up: true });
    }
    user.two_factor_method = 'email';
    return { two_factor_method: 'email' };
  });
}

// Control call: client users in bulk, for the users list's benchmark.
export function control({ ControlError, seeder }) {
  seeder('users', (ws, spec) => {
    const count = spec?.count;
    if (!Number.isInteger(count) || count < 1 || count > 100_000) throw new ControlError('users.count must be 1 to 100000');
    const clients = (ws.store.records.clientUsers ??= []);
    const start = Math.max(1000, ...clients.map((u) => Number(u.id)).filter(Number.isInteger));
    for (let i = 1; i <= count; i++) {
      const n = String(i).padStart(5, '0');
      clients.push({
        id: start + i,
        name: `Seeded User ${n}`,
        email: `user${i}@seed.test`,
        is_admin: false,
        data: {},
        created_at: '2025-02-01T09:00:00Z',
        suspended_at: i % 7 === 0 ? '2025-03-01T09:00:00Z' : null,
      });
    }
    return { total: clients.length };
  });
}
