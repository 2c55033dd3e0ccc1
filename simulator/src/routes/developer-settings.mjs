// The developer's own settings in the studio: profile and language, password,
// the sign-in method (the second factors themselves are the user's security
// record), the developer team with revoking, and the seeding of test data
// into the developer's tenant. Team and seeds live with the studio's state,
// so a reset of the studio starts them over.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { publicUser } from '../world.mjs';
import { describeSecurity, securityRecordOf } from './security.mjs';

const METHODS = ['email_otp', 'totp', 'passkey'];
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const SEEDS = [
  { extension_id: 'ext_fx_hello', seedable: true, depends_on: [] },
  { extension_id: 'crm_contacts', seedable: true, depends_on: [] },
  { extension_id: 'crm_deals', seedable: true, depends_on: ['crm_contacts'] },
  { extension_id: 'ext_fx_i18n', seedable: false, depends_on: [] },
];

// The workspace's owner and the next two people make the team of three.
function seedTeam(workspace) {
  const owner = workspace.users.find((u) => u.role === 'owner') ?? workspace.users[0];
  const others = workspace.users.filter((u) => u !== owner).slice(0, 2);
  return [owner, ...others].map((u, index) => ({ id: index + 1, email: u.email, role: u === owner ? 'owner' : 'developer' }));
}

function settingsIn(workspace) {
  const studio = workspace.store.developerStudio;
  studio.settings ??= {
    team: seedTeam(workspace),
    seeds: SEEDS.map((s) => ({ ...structuredClone(s), seeded: false })),
  };
  return studio.settings;
}
const settingsOf = (ctx) => settingsIn(ctx.workspace);

function memberView(ctx, member) {
  const person = ctx.workspace.users.find((u) => u.email === member.email);
  return {
    id: member.id,
    name: person?.name ?? member.email,
    email: member.email,
    role: member.role,
    is_current_user: member.email === ctx.user.email,
  };
}

const seedsAnswer = (ctx) => ({ extensions: structuredClone(settingsOf(ctx).seeds) });

export function register({ router }) {
  router.put('/api/developer/settings/profile', (ctx) => {
    const body = ctx.body ?? {};
    if ('language' in body) {
      if (typeof body.language !== 'string' || !/^[a-z]{2}(-[A-Za-z0-9]{2,3})?$/.test(body.language)) {
        throw invalid({ language: ['Choose a language.'] });
      }
      ctx.user.language = body.language;
      return { data: { ...publicUser(ctx.user), language: ctx.user.language } };
    }
    const name = typeof body.name === 'string' ? body.name.trim() : '';
    const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
    if (!name) throw new ApiError(422, { error: { message: 'The name field is required.' } });
    if (!EMAIL.test(email)) throw new ApiError(422, { message: 'Enter a valid e-mail address.' });
    if (ctx.workspace.users.some((u) => u !== ctx.user && u.email === email)) {
      throw new ApiError(422, { error: { message: 'This e-mail address is already taken.' } });
    }
    for (const member of settingsOf(ctx).team) if (member.email === ctx.user.email) member.email = email;
    Object.assign(ctx.user, { name, email });
    return { data: { ...publicUser(ctx.user), language: ctx.user.language ?? 'en-US' } };
  });

  router.put('/api/developer/settings/password', (ctx) => {
    const { current_password: current, password, password_confirmation: again } = ctx.body ?? {};
    if (current !== ctx.user.password) throw new ApiError(422, { error: { message: 'The current password is incorrect.' } });
    if (typeof password !== 'string' || password.length < 8)
      throw new ApiError(422, { message: 'The new password must be at least 8 characters.' });
    if (password !== again) throw new ApiError(422, { message: 'The password confirmation does not match.' });
    ctx.user.password = password;
    return { success: true };
  });

  router.get('/api/developer/settings/security', (ctx) => {
    const { two_factor_method, totp_enabled, passkeys_enabled, passkeys, allowed_methods } = describeSecurity(ctx, securityRecordOf(ctx));
    return { data: { two_factor_method, totp_enabled, passkeys_enabled, passkeys, allowed_methods } };
  });

  router.put('/api/developer/settings/security/method', (ctx) => {
    const record = securityRecordOf(ctx);
    const method = ctx.body?.method;
    if (!METHODS.includes(method) || !ctx.store('security').allowedMethods.includes(method)) {
      throw invalid({ method: ['The selected method is not allowed.'] });
    }
    if (method === 'totp' && !record.totp_enabled) throw new ApiError(422, { message: 'Set up the authenticator first.' });
    if (method === 'passkey' && record.passkeys.length === 0) throw new ApiError(422, { message: 'Register a passkey first.' });
    record.two_factor_method = method;
    return { data: { two_factor_method: method } };
  });

  router.get('/api/developer/settings/team', (ctx) => ({ data: settingsOf(ctx).team.map((m) => memberView(ctx, m)) }));

  router.delete('/api/developer/settings/team/:id', (ctx) => {
    const settings = settingsOf(ctx);
    const caller = settings.team.find((m) => m.email === ctx.user.email);
    if (caller?.role !== 'owner') throw forbidden('Only the team owner can revoke developer access.');
    const member = settings.team.find((m) => String(m.id) === ctx.params.id);
    if (!member) throw notFound('No such team member.');
    if (member === caller) throw new ApiError(422, { message: 'You cannot revoke your own access.' });
    settings.team = settings.team.filter((m) => m !== member);
    return { success: true };
  });

  router.get('/api/developer/seeds', (ctx) => seedsAnswer(ctx));

  router.post('/api/developer/seeds/reset', (ctx) => {
    for (const seed of settingsOf(ctx).seeds) seed.seeded = false;
    return { ...seedsAnswer(ctx), message: 'Seeded data removed.' };
  });

  router.post('/api/developer/seeds/:extensionId', (ctx) => {
    const seeds = settingsOf(ctx).seeds;
    const seed = seeds.find((s) => s.extension_id === ctx.params.extensionId);
    if (!seed) throw notFound('No such extension.');
    if (!seed.seedable) throw new ApiError(422, { message: 'This extension has no seeder.' });
    const missing = seed.depends_on.filter((dep) => !seeds.find((s) => s.extension_id === dep)?.seeded);
    if (missing.length > 0) throw new ApiError(422, { message: `Seed ${missing.join(', ')} first.` });
    seed.seeded = true;
    return seedsAnswer(ctx);
  });
}

export function control({ router, workspace, object, ControlError }) {
  // Hands the team's ownership to another member, for the view of a developer who is not the owner.
  router.put('/control/workspaces/:workspace/developer-team/owner', (ctx) => {
    const team = settingsIn(workspace(ctx.params.workspace)).team;
    const email = object(ctx.body).email;
    if (!team.some((m) => m.email === email)) throw new ControlError('no such team member');
    for (const member of team) member.role = member.email === email ? 'owner' : 'developer';
    return { team: structuredClone(team) };
  });
}
