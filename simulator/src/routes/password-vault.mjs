// The password vault: the pickers' list (what an entry is, never its secret),
// and the vaults themselves, each seen only by its owner and, when shared, by
// its members. Owners and member admins manage a vault; editors change entries.
import { forbidden, invalid, notFound } from '../http.mjs';

const LOCALE = /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/;
const ROLES = ['viewer', 'editor', 'admin'];
const VISIBILITIES = ['private', 'shared'];

const roleIn = (vault, user) => {
  if (vault.owner_id === user.id) return 'admin';
  if (vault.visibility !== 'shared') return null;
  return vault.members.find((m) => m.user_id === user.id)?.role ?? null;
};

const describeVault = (vault, user) => ({
  id: vault.id,
  name: vault.name,
  description: vault.description,
  visibility: vault.visibility,
  is_owner: vault.owner_id === user.id,
  role: roleIn(vault, user),
});

function vaultOf(ctx, need = 'viewer') {
  const vault = ctx.store('passwordVault').vaults.find((v) => v.id === ctx.params.id);
  const role = vault ? roleIn(vault, ctx.user) : null;
  if (!role) throw notFound('No such vault.');
  if (ROLES.indexOf(role) < ROLES.indexOf(need)) throw forbidden();
  return vault;
}

function vaultFields(body) {
  const name = typeof body.name === 'string' ? body.name.trim() : '';
  if (!name) throw invalid({ name: ['The name field is required.'] });
  const visibility = body.visibility ?? 'private';
  if (!VISIBILITIES.includes(visibility)) throw invalid({ visibility: ['The selected visibility is invalid.'] });
  return { name, description: typeof body.description === 'string' ? body.description : '', visibility };
}

function entryFields(ctx) {
  const { body } = ctx;
  const types = ctx.store('passwordVault').types.map((t) => t.type);
  if (!types.includes(body.record_type)) throw invalid({ record_type: ['The selected record type is invalid.'] });
  const label = typeof body.label === 'string' ? body.label.trim() : '';
  if (!label) throw invalid({ label: ['The label field is required.'] });
  const fields = body.fields && typeof body.fields === 'object' && !Array.isArray(body.fields) ? body.fields : {};
  const kept = {};
  for (const [key, value] of Object.entries(fields)) if (typeof value === 'string' && value !== '') kept[key] = value;
  const hostname = typeof body.hostname === 'string' && body.hostname ? body.hostname : null;
  return { record_type: body.record_type, label, hostname, fields: kept };
}

const nextId = (ctx, prefix) => `${prefix}-${ctx.store('passwordVault').nextId++}`;

export function register({ router }) {
  router.get('/api/password-vault/entries', (ctx) => {
    const limit = Math.min(Math.max(Number(ctx.query.get('limit')) || 25, 1), 500);
    const entries = ctx.store('passwordVault').entries.slice(0, limit);
    return { data: entries.map(({ id, label, hostname, record_type }) => ({ id, label, hostname, record_type })) };
  });

  router.get('/api/password-vault/vaults', (ctx) => ({
    vaults: ctx
      .store('passwordVault')
      .vaults.filter((v) => roleIn(v, ctx.user))
      .map((v) => describeVault(v, ctx.user)),
  }));
  router.post('/api/password-vault/vaults', (ctx) => {
    const vault = { id: nextId(ctx, 'vault'), ...vaultFields(ctx.body), owner_id: ctx.user.id, members: [], entries: [] };
    ctx.store('passwordVault').vaults.push(vault);
    return { vault: describeVault(vault, ctx.user) };
  });
  router.put('/api/password-vault/vaults/:id', (ctx) => {
    const vault = vaultOf(ctx, 'admin');
    Object.assign(vault, vaultFields(ctx.body));
    return { vault: describeVault(vault, ctx.user) };
  });
  router.delete('/api/password-vault/vaults/:id', (ctx) => {
    const vault = vaultOf(ctx, 'admin');
    if (vault.owner_id !== ctx.user.id) throw forbidden();
    const store = ctx.store('passwordVault');
    store.vaults = store.vaults.filter((v) => v !== vault);
    return { success: true };
  });

  router.get('/api/password-vault/record-types', (ctx) => ({ types: structuredClone(ctx.store('passwordVault').types) }));

  router.get('/api/password-vault/vaults/:id/members', (ctx) => {
    const vault = vaultOf(ctx, 'admin');
    const users = ctx.workspace.users;
    return {
      members: vault.members.map((m) => {
        const u = users.find((x) => x.id === m.user_id);
        return { id: m.user_id, name: u?.name ?? '', email: u?.email ?? '', role: m.role };
      }),
    };
  });
  router.post('/api/password-vault/vaults/:id/members', (ctx) => {
    const vault = vaultOf(ctx, 'admin');
    const userId = Number(ctx.body.user_id);
    if (!ctx.workspace.users.some((u) => u.id === userId)) throw invalid({ user_id: ['The selected user is invalid.'] });
    if (userId === vault.owner_id) throw invalid({ user_id: ['The owner is already in the vault.'] });
    const role = ctx.body.role ?? 'viewer';
    if (!ROLES.includes(role)) throw invalid({ role: ['The selected role is invalid.'] });
    const found = vault.members.find((m) => m.user_id === userId);
    if (found) found.role = role;
    else vault.members.push({ user_id: userId, role });
    return { success: true };
  });
  router.delete('/api/password-vault/vaults/:id/members/:userId', (ctx) => {
    const vault = vaultOf(ctx, 'admin');
    const before = vault.members.length;
    vault.members = vault.members.filter((m) => String(m.user_id) !== ctx.params.userId);
    if (vault.members.length === before) throw notFound('No such member.');
    return { success: true };
  });

  router.get('/api/password-vault/vaults/:id/entries', (ctx) => ({ entries: structuredClone(vaultOf(ctx).entries) }));
  router.post('/api/password-vault/vaults/:id/entries', (ctx) => {
    const vault = vaultOf(ctx, 'editor');
    const entry = { id: nextId(ctx, 'e'), ...entryFields(ctx) };
    vault.entries.push(entry);
    return { entry: structuredClone(entry) };
  });
  router.put('/api/password-vault/vaults/:id/entries/:entryId', (ctx) => {
    const vault = vaultOf(ctx, 'editor');
    const entry = vault.entries.find((e) => e.id === ctx.params.entryId);
    if (!entry) throw notFound('No such entry.');
    Object.assign(entry, entryFields(ctx));
    return { entry: structuredClone(entry) };
  });
  router.delete('/api/password-vault/vaults/:id/entries/:entryId', (ctx) => {
    const vault = vaultOf(ctx, 'editor');
    const before = vault.entries.length;
    vault.entries = vault.entries.filter((e) => e.id !== ctx.params.entryId);
    if (vault.entries.length === before) throw notFound('No such entry.');
    return { success: true };
  });

  // The workspace's people to add to a vault.
  router.get('/api/team/users', (ctx) => ({
    users: ctx.workspace.users.map(({ id, name, email }) => ({ id, name, email })),
  }));
}

function flat(table, prefix, out = {}) {
  for (const [key, value] of Object.entries(table)) {
    if (value && typeof value === 'object') flat(value, `${prefix}.${key}`, out);
    else out[`${prefix}.${key}`] = value;
  }
  return out;
}

/** The vault's module texts of a locale as flat "ext_password_vault.<key>" texts; 404 when it has none. */
export function vaultTexts(ctx, locale) {
  const { texts } = ctx.store('passwordVault');
  if (!LOCALE.test(locale) || !Object.hasOwn(texts, locale)) throw notFound('No texts for this locale.');
  return flat(texts[locale], 'ext_password_vault');
}
