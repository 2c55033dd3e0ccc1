// A user's custom data, a team member's profile sections and handing
// accounts from one user to another. Sensitive sections are the
// server's to guard: users without elevated rights never receive them and
// may not change them.
import { forbidden, invalid, notFound } from '../http.mjs';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');

// Which contact field each transferable role lives in.
const ROLE_FIELDS = {
  owner: 'owner_id',
  account_manager: 'account_manager_id',
  sales_manager: 'sales_manager_id',
  operations_manager: 'operations_manager_id',
};

// Ada starts with a plain section and a sensitive one.
const SEEDED_SECTIONS = {
  7: {
    travel_preferences: { key: 'travel_preferences', label: 'Travel preferences', content: 'Window seat, no red-eyes.', sensitive: false },
    medical: { key: 'medical', label: 'Medical', content: 'Penicillin allergy.', sensitive: true },
  },
};

const elevated = (user) => Boolean(user?.is_admin || user?.has_god_mode);

export function register({ router }) {
  const member = (ctx) => {
    const found = ctx.workspace.users.find((u) => String(u.id) === ctx.params.id);
    if (!found) throw notFound('No such team member.');
    return found;
  };
  const anyUser = (ctx) => {
    const clients = ctx.store('records').clientUsers ?? [];
    const found = [...ctx.workspace.users, ...clients].find((u) => String(u.id) === ctx.params.id);
    if (!found) throw notFound('No such user.');
    return found;
  };
  const sectionsOf = (ctx, user) => {
    const all = (ctx.store('records').teamSections ??= {});
    all[user.id] ??= structuredClone(SEEDED_SECTIONS[user.id] ?? {});
    return all[user.id];
  };
  const shown = (ctx, sections) => Object.fromEntries(Object.entries(sections).filter(([, s]) => !s.sensitive || elevated(ctx.user)));

  router.put('/api/users/:id/data', (ctx) => {
    const user = anyUser(ctx);
    if (user !== ctx.user && !ctx.user.is_admin) throw forbidden();
    if (!isObject(ctx.body?.data)) throw invalid({ data: ['The data must be an object.'] });
    user.data = structuredClone(ctx.body.data);
    return { data: structuredClone(user.data) };
  });

  router.get('/api/team/:id/sections', (ctx) => ({ data: shown(ctx, sectionsOf(ctx, member(ctx))) }));

  router.put('/api/team/:id/sections', (ctx) => {
    const sections = sectionsOf(ctx, member(ctx));
    const body = isObject(ctx.body) ? ctx.body : {};
    const errors = {};
    for (const field of ['section_key', 'label', 'content']) if (!text(body[field])) errors[field] = [`The ${field} field is required.`];
    if (Object.keys(errors).length > 0) throw invalid(errors);
    const key = text(body.section_key);
    const sensitive = Boolean(body.sensitive) || Boolean(sections[key]?.sensitive);
    if (sensitive && !elevated(ctx.user)) throw forbidden();
    sections[key] = { key, label: text(body.label), content: text(body.content), sensitive: Boolean(body.sensitive) };
    return { data: shown(ctx, sections) };
  });

  router.delete('/api/team/:id/sections/:key', (ctx) => {
    const sections = sectionsOf(ctx, member(ctx));
    const found = sections[ctx.params.key];
    if (!found) throw notFound('No such section.');
    if (found.sensitive && !elevated(ctx.user)) throw forbidden();
    delete sections[ctx.params.key];
    return { data: shown(ctx, sections) };
  });

  router.post('/api/contacts/transfer-accounts', (ctx) => {
    if (!ctx.user.is_admin) throw forbidden();
    const body = isObject(ctx.body) ? ctx.body : {};
    const ids = ctx.workspace.users.map((u) => String(u.id));
    const from = String(body.from_user_id ?? '');
    const to = String(body.to_user_id ?? '');
    const errors = {};
    if (!ids.includes(from)) errors.from_user_id = ['The from user is invalid.'];
    if (!ids.includes(to)) errors.to_user_id = ['The to user is invalid.'];
    else if (to === from) errors.to_user_id = ['Choose another user.'];
    const roles = body.roles ?? Object.keys(ROLE_FIELDS);
    if (!Array.isArray(roles) || roles.length === 0 || roles.some((r) => !Object.hasOwn(ROLE_FIELDS, r))) {
      errors.roles = ['The roles are invalid.'];
    }
    if (body.effective_from != null && !/^\d{4}-\d{2}-\d{2}$/.test(String(body.effective_from))) {
      errors.effective_from = ['The effective date is invalid.'];
    }
    if (Object.keys(errors).length > 0) throw invalid(errors);
    let total = 0;
    for (const contact of ctx.store('records').contacts) {
      let moved = false;
      for (const role of roles) {
        const field = ROLE_FIELDS[role];
        if (String(contact[field] ?? '') === from) {
          contact[field] = Number(to);
          moved = true;
        }
      }
      if (moved) total++;
    }
    return { data: { total } };
  });
}
