// The calls a client makes to find, start and keep a session: the public
// tenant probe, the signed-in user and tenant, the realtime settings in
// POST /api/init, token refresh, sign-out and the user's preferences.
import { invalid } from '../http.mjs';
import { AUTH } from '../router.mjs';
import { publicUser } from '../world.mjs';
import { buildIndexes, buildStructure, ENTITY_TAB_TYPES } from '../workspace-index.mjs';

const LOCALE = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/;

// What the probe may show anyone who knows the address.
const PUBLIC_TENANT_FIELDS = ['name', 'company_name', 'bar_color', 'primary_color', 'logo_url', 'logo_placement'];

const pick = (record, fields) => Object.fromEntries(fields.filter((f) => f in record).map((f) => [f, record[f]]));

function tenantRecord(tenant) {
  // The record's own `data` (the branding lock) travels with the bar colour.
  return { ...structuredClone(tenant), data: { ...structuredClone(tenant.data ?? {}), bar_color: tenant.bar_color } };
}

function preferencesOf(ctx) {
  return ctx.store('session').preferences.get(ctx.user.id);
}

export function register({ router }) {
  router.get('/api/tenant', (ctx) => (ctx.user ? tenantRecord(ctx.tenant) : pick(ctx.tenant, PUBLIC_TENANT_FIELDS)), {
    auth: AUTH.OPTIONAL,
  });

  router.get('/api/user', (ctx) => ({ data: publicUser(ctx.user) }));
  router.put('/api/user', (ctx) => {
    const language = ctx.body?.language;
    if (typeof language !== 'string' || !LOCALE.test(language)) throw invalid({ language: ['Not a language code.'] });
    ctx.user.language = language;
    return { data: publicUser(ctx.user) };
  });

  router.post('/api/init', (ctx) => {
    const session = ctx.store('session');
    const indexes = buildIndexes(ctx.workspace, ctx.user);
    return {
      reverb: ctx.sim.reverbFor(ctx.workspace),
      structure: [...buildStructure(ctx.workspace, indexes), ...structuredClone(ctx.store('widgets').directories)],
      indexes,
      indexed_at: new Date().toISOString(),
      entity_tab_type_map: { ...ENTITY_TAB_TYPES },
      user_preferences: { ...preferencesOf(ctx) },
      sector_lang_overrides: {},
      country_code: ctx.tenant.country_code,
      timezone: ctx.tenant.timezone,
      credit_balance: { ...session.creditBalance },
      account_status: { ...session.accountStatus },
      currency_supported: true,
      has_tenant_fx_rate: false,
      portal_config: structuredClone(ctx.tenant.portal_config ?? {}),
      tenant_branding: {
        bar_color: ctx.tenant.bar_color,
        primary_color: ctx.tenant.primary_color,
        primary_text_color: ctx.tenant.primary_text_color,
        logo_url: ctx.tenant.logo_url,
        logo_placement: ctx.tenant.logo_placement,
      },
      agent_catalog: { version: 1, agents: [{ id: 'general', name: 'General assistant' }] },
    };
  });

  router.post('/api/auth/desktop-refresh', (ctx) => {
    const token = ctx.sim.tokens.mint(ctx.workspace, ctx.user);
    if (ctx.sim.settings.rotateTokens) ctx.sim.tokens.revoke(ctx.token);
    return { token };
  });

  router.post('/api/logout', (ctx) => {
    ctx.sim.tokens.revoke(ctx.token);
    return { message: 'Logged out.' };
  });

  router.get('/api/user/preferences', (ctx) => ({ data: { ...preferencesOf(ctx) } }));

  router.put('/api/user/preferences', (ctx) => {
    const update = ctx.body;
    if (!update || typeof update !== 'object' || Array.isArray(update)) {
      throw invalid({ preferences: ['The preferences must be an object.'] });
    }
    const prefs = preferencesOf(ctx);
    for (const [key, value] of Object.entries(update)) prefs[key] = value;
    return { data: { ...prefs } };
  });
}
